#include "scheduling/outbound_start.h"

#include "base/rfc3339.h"

namespace voro::scheduling {

std::string default_outbound_meeting_start_iso(std::int32_t offset_minutes,
                                               std::chrono::system_clock::time_point now,
                                               const UtcOffsetAt& offset_at) {
  using namespace std::chrono;
  // Whole seconds first, so that no offset can overflow the clock's own representation.
  const auto local = floor<seconds>(now) + minutes{std::int64_t{offset_minutes}};
  sys_days day = floor<days>(local) + days{1};
  while (weekday{day} == Saturday || weekday{day} == Sunday) day += days{1};
  const WallClock ten{year_month_day{day}, 10, 0, 0, 0};
  if (!offset_at) return format_rfc3339(ten, offset_minutes);
  const Rfc3339DateTime start = resolve_wall_clock(ten, offset_at);
  return format_rfc3339(start.wall, start.offset_minutes);
}

}  // namespace voro::scheduling
