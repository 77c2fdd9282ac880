#include "base/rfc3339.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

namespace voro {
namespace {

constexpr std::int32_t kLowestOffset = -12 * 60;
constexpr std::int32_t kHighestOffset = 14 * 60;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of exactly `width` digits at `position`; none when any is missing.
std::optional<std::uint32_t> fixed_digits(std::string_view text, std::size_t position, std::size_t width) {
  if (position + width > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = position; i < position + width; ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  return value;
}

bool char_at(std::string_view text, std::size_t position, char upper) {
  if (position >= text.size()) return false;
  const char c = text[position];
  return c == upper || (upper >= 'A' && upper <= 'Z' && c == upper - 'A' + 'a');
}

}  // namespace

std::int32_t clamp_offset_minutes(std::int32_t offset_minutes) {
  return std::clamp(offset_minutes, kLowestOffset, kHighestOffset);
}

std::string format_rfc3339(const WallClock& wall, std::int32_t offset_minutes) {
  std::string fraction;
  if (wall.nanosecond % 1'000'000 == 0 && wall.nanosecond != 0) {
    fraction = fmt::format(".{:03}", wall.nanosecond / 1'000'000);
  } else if (wall.nanosecond % 1'000 == 0 && wall.nanosecond != 0) {
    fraction = fmt::format(".{:06}", wall.nanosecond / 1'000);
  } else if (wall.nanosecond != 0) {
    fraction = fmt::format(".{:09}", wall.nanosecond);
  }
  const std::int64_t magnitude = std::llabs(std::int64_t{offset_minutes});
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}{:02}:{:02}", static_cast<int>(wall.date.year()),
                     static_cast<unsigned>(wall.date.month()), static_cast<unsigned>(wall.date.day()), wall.hour,
                     wall.minute, wall.second, fraction, offset_minutes < 0 ? '-' : '+', magnitude / 60,
                     magnitude % 60);
}

std::string format_rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto day = floor<days>(time);
  const hh_mm_ss clock{floor<nanoseconds>(time - day)};
  return format_rfc3339(WallClock{year_month_day{day}, static_cast<std::uint32_t>(clock.hours().count()),
                                  static_cast<std::uint32_t>(clock.minutes().count()),
                                  static_cast<std::uint32_t>(clock.seconds().count()),
                                  static_cast<std::uint32_t>(clock.subseconds().count())},
                        0);
}

// The reading rules where RFC 3339 leaves a choice: the separator 'T' and the zone 'Z' may be lower case (the
// RFC allows it); a fraction has 1 to 9 digits (finer ones could not be kept when the time is rewritten);
// "-00:00" (UTC, local offset unknown) reads as a zero offset; a leap second (second 60) is not accepted, since
// it names no wall-clock time that could be carried into another offset.
std::optional<Rfc3339DateTime> parse_rfc3339(std::string_view text) {
  const auto year = fixed_digits(text, 0, 4);
  const auto month = fixed_digits(text, 5, 2);
  const auto day = fixed_digits(text, 8, 2);
  const auto hour = fixed_digits(text, 11, 2);
  const auto minute = fixed_digits(text, 14, 2);
  const auto second = fixed_digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || !char_at(text, 10, 'T') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(*year)}, std::chrono::month{*month},
                                         std::chrono::day{*day}};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  std::size_t position = 19;
  std::uint32_t nanosecond = 0;
  if (position < text.size() && text[position] == '.') {
    std::size_t digits = 0;
    while (position + 1 + digits < text.size() && is_digit(text[position + 1 + digits])) ++digits;
    if (digits == 0 || digits > 9) return std::nullopt;
    nanosecond = *fixed_digits(text, position + 1, digits);
    for (std::size_t scale = digits; scale < 9; ++scale) nanosecond *= 10;
    position += 1 + digits;
  }

  std::int32_t offset = 0;
  if (char_at(text, position, 'Z')) {
    position += 1;
  } else {
    if (position >= text.size() || (text[position] != '+' && text[position] != '-')) return std::nullopt;
    const auto offset_hours = fixed_digits(text, position + 1, 2);
    const auto offset_minutes = fixed_digits(text, position + 4, 2);
    if (!offset_hours || !offset_minutes || text[position + 3] != ':' || *offset_hours > 23 ||
        *offset_minutes > 59) {
      return std::nullopt;
    }
    offset = static_cast<std::int32_t>(*offset_hours * 60 + *offset_minutes);
    if (text[position] == '-') offset = -offset;
    position += 6;
  }
  if (position != text.size()) return std::nullopt;
  return Rfc3339DateTime{WallClock{date, *hour, *minute, *second, nanosecond}, offset};
}

}  // namespace voro
