#include "scheduling/reference_time.h"

#include <ctime>

namespace voro::scheduling {

std::int32_t local_utc_offset_minutes(std::chrono::system_clock::time_point instant) {
  ::tzset();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff / 60);
}

UtcOffsetAt fixed_offset(std::int32_t offset_minutes) {
  return [offset_minutes](const WallClock&) { return offset_minutes; };
}

UtcOffsetAt offsets_of(const ReferenceTime& reference) {
  return reference.offset_at ? reference.offset_at : fixed_offset(reference.offset_minutes);
}

std::int32_t local_utc_offset_minutes_at(const WallClock& wall) {
  ::tzset();
  std::tm local{};
  local.tm_year = static_cast<int>(wall.date.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(wall.date.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(wall.date.day()));
  local.tm_hour = static_cast<int>(wall.hour);
  local.tm_min = static_cast<int>(wall.minute);
  local.tm_sec = static_cast<int>(wall.second);
  local.tm_isdst = -1;  // the zone's rules decide whether summer time is in force then
  (void)::mktime(&local);  // normalises the time and fills in the offset in force at it
  return static_cast<std::int32_t>(local.tm_gmtoff / 60);
}

ReferenceTime current_reference_time(const Clock& clock) {
  const auto now = clock.wall_now();
  return {now, local_utc_offset_minutes(now), local_utc_offset_minutes_at};
}

}  // namespace voro::scheduling
