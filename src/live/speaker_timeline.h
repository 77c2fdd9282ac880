#pragma once
// Who spoke when, by display name, for naming the customer's transcript segments. Nothing fills it yet: a stream
// start empties it, and without spans no segment carries a name.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace voro::live {

struct SpeakerSpan {
  std::string name;
  std::int64_t start_ms = 0;  // on the clock of the transcript's started_at_ms
  std::int64_t end_ms = 0;
};

struct SpeakerTimeline {
  std::mutex mutex;
  std::vector<SpeakerSpan> spans;
};

// The one name whose span lies within 1500 ms of `at_ms` (bounds included); none when no span or two different
// names do. A timeline that is not registered names nobody.
std::optional<std::string> speaker_name_at(SpeakerTimeline* timeline, std::int64_t at_ms);

// Logs how many distinct names the timeline collected ("active speaker attribution finished").
void log_named_participant_count(SpeakerTimeline* timeline);

// Empties the timeline for a new stream; no poller is started.
void start_active_speaker_polling(SpeakerTimeline* timeline);

}  // namespace voro::live
