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

ReferenceTime current_reference_time(const Clock& clock) {
  const auto now = clock.wall_now();
  return {now, local_utc_offset_minutes(now)};
}

}  // namespace voro::scheduling
