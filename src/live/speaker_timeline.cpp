#include "live/speaker_timeline.h"

#include <set>

#include "base/log.h"

namespace voro::live {
namespace {

constexpr std::int64_t kToleranceMs = 1500;

}  // namespace

std::optional<std::string> speaker_name_at(SpeakerTimeline* timeline, std::int64_t at_ms) {
  if (timeline == nullptr) return std::nullopt;
  std::lock_guard lock(timeline->mutex);
  const std::string* found = nullptr;
  for (const auto& span : timeline->spans) {
    if (span.end_ms < at_ms - kToleranceMs || span.start_ms > at_ms + kToleranceMs) continue;
    if (found == nullptr) {
      found = &span.name;
    } else if (*found != span.name) {
      return std::nullopt;  // two speakers at that moment: ambiguous
    }
  }
  if (found == nullptr) return std::nullopt;
  return *found;
}

void log_named_participant_count(SpeakerTimeline* timeline) {
  std::size_t count = 0;
  if (timeline != nullptr) {
    std::lock_guard lock(timeline->mutex);
    std::set<std::string> names;
    for (const auto& span : timeline->spans) names.insert(span.name);
    count = names.size();
  }
  log::info("voro_desktop_lib::active_speaker", "active speaker attribution finished",
            {{"named_participants", count}});
}

void start_active_speaker_polling(SpeakerTimeline* timeline) {
  if (timeline == nullptr) return;
  std::lock_guard lock(timeline->mutex);
  std::vector<SpeakerSpan>().swap(timeline->spans);
}

}  // namespace voro::live
