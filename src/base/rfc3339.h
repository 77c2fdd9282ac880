#pragma once
// RFC 3339 date-times: writing a wall-clock time with its UTC offset (the calendar integration's form) or an
// instant in UTC (stamps of the updater and the audit log), and strict reading of a complete date-time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace voro {

// A date and time of day as a clock on the wall shows it, without a zone.
struct WallClock {
  std::chrono::year_month_day date;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
  std::uint32_t nanosecond = 0;
};

struct Rfc3339DateTime {
  WallClock wall;
  std::int32_t offset_minutes = 0;  // east of UTC
};

// Offsets written into results stay within UTC-12:00..UTC+14:00.
std::int32_t clamp_offset_minutes(std::int32_t offset_minutes);

// "YYYY-MM-DDTHH:MM:SS", a fraction only when it is not zero (3, 6 or 9 digits, the fewest that hold it), then the
// offset as written here (sign, hours, ':', minutes; a zero offset is "+00:00", never "Z").
std::string format_rfc3339(const WallClock& wall, std::int32_t offset_minutes);

// The instant in UTC, written as format_rfc3339 writes it: "+00:00" and 0, 3, 6 or 9 fraction digits.
std::string format_rfc3339_utc(std::chrono::system_clock::time_point time);

// A complete RFC 3339 date-time, or none.
std::optional<Rfc3339DateTime> parse_rfc3339(std::string_view text);

}  // namespace voro
