#include "scheduling/outbound_start.h"

#include "base/rfc3339.h"

namespace voro::scheduling {

std::string default_outbound_meeting_start_iso(std::int32_t offset_minutes,
                                               std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // Whole seconds first, so that no offset can overflow the clock's own representation.
  const auto local = floor<seconds>(now) + minutes{std::int64_t{offset_minutes}};
  sys_days day = floor<days>(local) + days{1};
  while (weekday{day} == Saturday || weekday{day} == Sunday) day += days{1};
  return format_rfc3339(WallClock{year_month_day{day}, 10, 0, 0, 0}, offset_minutes);
}

}  // namespace voro::scheduling
