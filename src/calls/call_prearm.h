#pragma once
// The calendar pre-arm: keeps the detector on its fast cadence from shortly before a scheduled meeting until
// a while into it, so a call is noticed quickly.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "calls/detector_wake.h"

namespace voro::calls {

inline constexpr std::int64_t kPrearmBeforeStartMs = 120'000;
inline constexpr std::int64_t kPrearmAfterStartMs = 900'000;
inline constexpr std::int64_t kLongestMeetingMs = 43'200'000;
inline constexpr std::chrono::milliseconds kPrearmShortestPause{1'000};
inline constexpr std::chrono::milliseconds kPrearmPause{300'000};
inline constexpr std::chrono::milliseconds kPrearmIdlePause{1'800'000};

// The fields of a calendar event the pre-arm reads.
struct PrearmEvent {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::optional<std::string> meeting_url;
  std::uint32_t attendee_count = 0;
};

struct PrearmPlan {
  std::optional<std::int64_t> arm_end_ms;  // the latest window end among events whose window is open now
  std::chrono::milliseconds pause{kPrearmPause};
};

// The windows of the events around `now_ms` (epoch milliseconds). Only real meetings count: shorter than
// twelve hours, with a link or more than one attendee.
PrearmPlan plan_prearm(const std::vector<PrearmEvent>& events, std::int64_t now_ms);

// How one calendar fetch went.
struct CalendarFetch {
  enum class Status { NoGateway, NoClient, TimedOut, Failed, NotConnected, Connected };
  Status status = Status::Failed;
  std::string error;                // for Failed
  std::vector<PrearmEvent> events;  // for Connected
};

// Fetches the user's calendar for the next seven days given the local UTC offset in minutes, within 20 s.
using CalendarFetcher = std::function<CalendarFetch(std::int32_t tz_offset_minutes)>;

// One pass: fetches, arms the wake when a window is open, and answers how long to pause before the next pass.
std::chrono::milliseconds run_prearm_pass(const CalendarFetcher& fetch, DetectorWake& wake, const Clock& clock);

// The local offset from UTC at `when`, in whole minutes truncated toward zero.
std::int32_t local_utc_offset_minutes(std::chrono::system_clock::time_point when);

}  // namespace voro::calls
