#include "calls/call_prearm.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "base/log.h"

namespace voro::calls {
namespace {

constexpr std::string_view kCallPrearmLogTarget = "voro_desktop_lib::call_prearm";

// Calendar stamps come from outside; arithmetic on them saturates instead of overflowing.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

bool is_meeting(const PrearmEvent& event) {
  if (event.end_ms <= event.start_ms) return false;
  if (saturating_sub(event.end_ms, event.start_ms) >= kLongestMeetingMs) return false;
  const bool has_link = event.meeting_url && !event.meeting_url->empty();
  return has_link || event.attendee_count > 1;
}

std::int64_t epoch_ms(std::chrono::system_clock::time_point when) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

}  // namespace

PrearmPlan plan_prearm(const std::vector<PrearmEvent>& events, std::int64_t now_ms) {
  PrearmPlan plan;
  std::optional<std::int64_t> next_open;
  for (const auto& event : events) {
    if (!is_meeting(event)) continue;
    const auto open = saturating_sub(event.start_ms, kPrearmBeforeStartMs);
    const auto close = std::min(saturating_add(event.start_ms, kPrearmAfterStartMs), event.end_ms);
    if (open <= now_ms && now_ms < close) {
      plan.arm_end_ms = std::max(plan.arm_end_ms.value_or(close), close);
    } else if (now_ms < open) {
      next_open = std::min(next_open.value_or(open), open);
    }
  }
  if (next_open) {
    const std::chrono::milliseconds until_open{*next_open - now_ms};
    plan.pause = std::min(std::max(until_open, kPrearmShortestPause), kPrearmPause);
  }
  return plan;
}

std::chrono::milliseconds run_prearm_pass(const CalendarFetcher& fetch, DetectorWake& wake, const Clock& clock) {
  const auto result = fetch(local_utc_offset_minutes(clock.wall_now()));
  switch (result.status) {
    case CalendarFetch::Status::NoGateway:
    case CalendarFetch::Status::TimedOut:
      return kPrearmPause;
    case CalendarFetch::Status::Failed:
      log::debug(kCallPrearmLogTarget, "call pre-arm calendar fetch failed", {{"error", result.error}});
      return kPrearmPause;
    case CalendarFetch::Status::NoClient:
    case CalendarFetch::Status::NotConnected:
      return kPrearmIdlePause;
    case CalendarFetch::Status::Connected:
      break;
  }
  const auto now_ms = epoch_ms(clock.wall_now());
  const auto plan = plan_prearm(result.events, now_ms);
  if (plan.arm_end_ms) {
    const std::chrono::milliseconds left{std::max<std::int64_t>(*plan.arm_end_ms - now_ms, 0)};
    wake.arm_until(clock.now() + left);
  }
  return plan.pause;
}

std::int32_t local_utc_offset_minutes(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff / 60);
}

}  // namespace voro::calls
