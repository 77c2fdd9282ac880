#include "scheduling/reference_time.h"

#include <ctime>

namespace voro::scheduling {

namespace {

using std::chrono::days;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_seconds;

std::tm local_tm(std::chrono::system_clock::time_point instant) {
  ::tzset();
  const std::time_t at = std::chrono::system_clock::to_time_t(instant);
  std::tm local{};
  if (::localtime_r(&at, &local) == nullptr) return std::tm{};
  return local;
}

}  // namespace

std::int32_t local_utc_offset_minutes(std::chrono::system_clock::time_point instant) {
  return static_cast<std::int32_t>(local_tm(instant).tm_gmtoff / 60);
}

std::optional<std::string> local_zone_name(std::chrono::system_clock::time_point instant) {
  const std::tm local = local_tm(instant);
  char buffer[64] = {};
  if (std::strftime(buffer, sizeof buffer, "%Z", &local) == 0) return std::nullopt;
  return std::string(buffer);
}

ZoneRules local_zone_rules() { return {local_utc_offset_minutes, local_zone_name}; }

bool is_start_date(const std::chrono::year_month_day& date) {
  return date.ok() && date.year() >= kFirstStartYear && date.year() <= kLastStartYear;
}

std::optional<Rfc3339DateTime> parse_start(std::string_view text) {
  const auto parsed = parse_rfc3339(text);
  if (!parsed || !is_start_date(parsed->wall.date)) return std::nullopt;
  return parsed;
}

UtcOffsetAt fixed_offset(std::int32_t offset_minutes) {
  return [offset_minutes](std::chrono::system_clock::time_point) { return offset_minutes; };
}

UtcOffsetAt offsets_of(const ReferenceTime& reference) {
  return reference.offset_at ? reference.offset_at : fixed_offset(reference.offset_minutes);
}

Rfc3339DateTime resolve_wall_clock(const WallClock& wall, const UtcOffsetAt& zone) {
  // The wall-clock time written as if it were UTC; an offset takes it to the instant.
  const sys_seconds as_utc = std::chrono::sys_days{wall.date} + std::chrono::hours{wall.hour} + minutes{wall.minute} +
                             seconds{wall.second};
  // A day either side lies before and after any change near this time (offsets stay within a day).
  const std::int32_t before = zone(as_utc - days{1});
  const std::int32_t after = zone(as_utc + days{1});
  const auto shows_it = [&](std::int32_t offset) { return zone(as_utc - minutes{offset}) == offset; };
  const std::int32_t read_in = shows_it(before) || !shows_it(after) ? before : after;
  const sys_seconds instant = as_utc - minutes{read_in};
  Rfc3339DateTime resolved = in_offset(instant, zone(instant));
  resolved.wall.nanosecond = wall.nanosecond;
  return resolved;
}

Rfc3339DateTime in_offset(std::chrono::system_clock::time_point instant, std::int32_t offset_minutes) {
  const sys_seconds shown = std::chrono::floor<seconds>(instant) + minutes{offset_minutes};
  const auto day = std::chrono::floor<days>(shown);
  const std::chrono::hh_mm_ss clock{shown - day};
  return {WallClock{std::chrono::year_month_day{day}, static_cast<std::uint32_t>(clock.hours().count()),
                    static_cast<std::uint32_t>(clock.minutes().count()),
                    static_cast<std::uint32_t>(clock.seconds().count()), 0},
          offset_minutes};
}

std::chrono::system_clock::time_point instant_of(const Rfc3339DateTime& time) {
  const WallClock& wall = time.wall;
  return std::chrono::sys_days{wall.date} + std::chrono::hours{wall.hour} + minutes{wall.minute} +
         seconds{wall.second} - minutes{time.offset_minutes};
}

ReferenceTime current_reference_time(const Clock& clock) {
  const auto now = clock.wall_now();
  return {now, local_utc_offset_minutes(now), local_utc_offset_minutes, local_zone_name};
}

}  // namespace voro::scheduling
