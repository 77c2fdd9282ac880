#pragma once
// What the meeting window shows: which call (the live stream's call id and stream generation), who and what it
// is about, and whether the guest's audio is being captured. One meeting at a time, held by MeetingState; its
// lock is held only to copy, compare or replace the context, never across a window call, an event or a call
// into the stream.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "protocol/json/record.h"

namespace voro::live {

inline constexpr std::string_view kMeetingAlreadyClosed = "meeting is already closed";
inline constexpr std::string_view kMeetingContextChanged = "meeting context changed";

// Every key is written, an absent value as null; the empty context is no meeting.
struct MeetingContext {
  std::optional<std::string> call_id;
  std::optional<std::uint64_t> stream_generation;
  std::optional<std::string> platform;
  std::optional<std::string> contact_name;
  std::optional<std::int64_t> started_at_ms;
  std::optional<std::string> title;
  bool customer_capture_unavailable = false;
  // The guest's audio was missing at some time during this meeting; a later "available" keeps it.
  bool customer_capture_degraded = false;

  // Both halves of the target are present and equal these.
  bool is_for(const std::string& call, std::uint64_t generation) const;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<MeetingContext>);

// The call a meeting request is about.
struct MeetingStreamTarget {
  std::string call_id;
  std::uint64_t stream_generation = 0;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<MeetingStreamTarget>);

// What the notch page reported of the guest's audio for one stream. It is kept apart from the context because
// a report can come before the meeting of its stream is prepared, and an open carries a page's copy of the flag,
// which can be older than the last report: what was reported for the stream stands over both.
struct GuestAudioReport {
  std::string call_id;
  std::uint64_t stream_generation = 0;
  bool unavailable = false;
  bool degraded = false;  // missing at some time; a later "available" keeps it
};

struct MeetingState {
  std::mutex mutex;
  MeetingContext context;
  std::optional<GuestAudioReport> guest_audio;
};

MeetingContext meeting_context(MeetingState& state);
// Replaces the whole context, whatever call it was for, and answers it as stored: its guest-audio flags are those
// reported for its stream when there is a report, else the given ones, which become the stream's report.
MeetingContext store_meeting_context(MeetingState& state, MeetingContext context);
// Back to no meeting, and no report.
void clear_meeting_context(MeetingState& state);
// The stored context's target; none without a meeting or when a half is missing.
std::optional<MeetingStreamTarget> meeting_stream_target(MeetingState& state);
// The stored target when it is exactly this pair: "meeting is already closed" without one, "meeting context
// changed" for another.
Result<MeetingStreamTarget, std::string> meeting_teardown_target(MeetingState& state, const std::string& call_id,
                                                                 std::uint64_t stream_generation);
// Clears the context only when it is for this pair.
void clear_meeting_context_for_target(MeetingState& state, const std::string& call_id,
                                      std::uint64_t stream_generation);
// Reports the guest's audio of this stream, and updates the context when it is for this pair. The caller has
// checked that the pair is the running stream.
void set_customer_capture_unavailable_for_target(MeetingState& state, const std::string& call_id,
                                                 std::uint64_t stream_generation, bool unavailable);

}  // namespace voro::live
