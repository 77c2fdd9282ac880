#include "scheduling/meeting_time.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/unicode_text.h"
#include "base/rfc3339.h"

namespace voro::scheduling {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::weekday;
using std::chrono::year_month_day;

// Removed before reading: they say whose clock is meant, which the offset already says.
constexpr std::array<std::string_view, 8> kQualifierPhrases = {
    "in my time", "in local time", "my time", "local time", "in my timezone", "in my time zone", "my timezone",
    "my time zone"};

constexpr std::array<std::string_view, 7> kImmediatePhrases = {
    "right now", "for right now", "for now", "asap", "as soon as possible", "immediately", "this instant"};

struct MonthToken {
  std::string_view token;
  unsigned month;
};
// Full names first, so "march" is found before "mar"; "sep" is tried before "sept".
constexpr std::array<MonthToken, 24> kMonthTokens = {{
    {"january", 1},  {"february", 2}, {"march", 3},     {"april", 4},    {"may", 5},      {"june", 6},
    {"july", 7},     {"august", 8},   {"september", 9}, {"october", 10}, {"november", 11}, {"december", 12},
    {"jan", 1},      {"feb", 2},      {"mar", 3},       {"apr", 4},      {"jun", 6},      {"jul", 7},
    {"aug", 8},      {"sep", 9},      {"sept", 9},      {"oct", 10},     {"nov", 11},     {"dec", 12},
}};

struct WeekdayGroup {
  weekday day;
  std::array<std::string_view, 4> aliases;  // unused places stay empty
};
constexpr std::array<WeekdayGroup, 7> kWeekdayGroups = {{
    {std::chrono::Monday, {"monday", "mon"}},
    {std::chrono::Tuesday, {"tuesday", "tue", "tues"}},
    {std::chrono::Wednesday, {"wednesday", "wed"}},
    {std::chrono::Thursday, {"thursday", "thu", "thur", "thurs"}},
    {std::chrono::Friday, {"friday", "fri"}},
    {std::chrono::Saturday, {"saturday", "sat"}},
    {std::chrono::Sunday, {"sunday", "sun"}},
}};

// A year named right after a date is read as one only this far ahead; further on the digits are left to the clock
// ("july 10 2330" is half past eleven at night).
constexpr int kYearsAheadReadAsYear = 99;

struct RelativeDay {
  std::string_view word;
  int days_ahead;
};
constexpr std::array<RelativeDay, 2> kRelativeDays = {{{"tomorrow", 1}, {"today", 0}}};

// A clock named without a date must lie more than this far ahead to mean today.
constexpr std::int64_t kTodayMarginSeconds = 300;
constexpr int kDaysToFindClockAhead = 7;
constexpr std::int64_t kSecondsPerDay = 86'400;

std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point instant) {
  return std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
}

struct LocalNow {
  sys_days today;
  std::uint32_t hour;
  std::uint32_t minute;
};

// Kept in whole seconds so that no offset, however wrong, can overflow the clock's own representation.
LocalNow local_now(std::chrono::system_clock::time_point now, std::int32_t offset_minutes) {
  const std::int64_t local = unix_seconds(now) + std::int64_t{offset_minutes} * 60;
  const std::int64_t day_number = floor_div(local, kSecondsPerDay);
  const std::int64_t second_of_day = local - day_number * kSecondsPerDay;
  return {sys_days{days{day_number}}, static_cast<std::uint32_t>(second_of_day / 3600),
          static_cast<std::uint32_t>(second_of_day % 3600 / 60)};
}

// In the zone of `offset_at` when there is one (a time the clocks skip moves forward), else in `offset_minutes`.
std::string write_start(sys_days date, TimeOfDay clock, std::int32_t offset_minutes, const UtcOffsetAt& offset_at) {
  const WallClock wall{year_month_day{date}, clock.hour, clock.minute, 0, 0};
  if (!offset_at) return format_rfc3339(wall, clamp_offset_minutes(offset_minutes));
  const auto local = resolve_wall_clock(wall, offset_at);
  return format_rfc3339(local.wall, clamp_offset_minutes(local.offset_minutes));
}

// Digits only, or with `allow_plus` one leading '+'; the value must fit in 32 bits.
std::optional<std::uint32_t> parse_number(std::string_view text, bool allow_plus) {
  if (allow_plus && !text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string normalised(std::string_view text) {
  std::string out;
  for (const auto piece : split_at(text, is_white_space)) {
    if (!out.empty()) out.push_back(' ');
    out.append(piece);
  }
  return ascii_lower(out);
}

bool names_immediate_time(std::string_view text) {
  for (const auto phrase : kImmediatePhrases) {
    if (contains(text, phrase)) return true;
  }
  return text.ends_with(" now") || contains(text, " now ");
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The first occurrence of `word` at or after `from` that stands as a word of its own: "jan" in "jan 12", never
// in "jane".
std::size_t find_word(std::string_view text, std::string_view word, std::size_t from = 0) {
  for (auto at = text.find(word, from); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !is_ascii_letter(text[at - 1])) && (end == text.size() || !is_ascii_letter(text[end]))) {
      return at;
    }
  }
  return std::string_view::npos;
}

struct DayDigits {
  std::uint32_t day;
  std::size_t position;  // of the digits within the text given
  std::size_t length;
};

std::optional<DayDigits> find_day_digits(std::string_view text) {
  const auto trimmed = trim(text);
  std::size_t length = 0;
  while (length < trimmed.size() && trimmed[length] >= '0' && trimmed[length] <= '9') ++length;
  const auto day = parse_number(trimmed.substr(0, length), false);
  if (!day || *day < 1 || *day > 31) return std::nullopt;
  return DayDigits{*day, static_cast<std::size_t>(trimmed.data() - text.data()), length};
}

// Month and day as the next such date from today on; none when that date does not exist.
std::optional<sys_days> upcoming_date(unsigned month, unsigned day, sys_days today) {
  const year_month_day now{today};
  auto year = now.year();
  if (std::pair{month, day} < std::pair{static_cast<unsigned>(now.month()), static_cast<unsigned>(now.day())}) {
    year += std::chrono::years{1};
  }
  const year_month_day date{year, std::chrono::month{month}, std::chrono::day{day}};
  if (!date.ok()) return std::nullopt;
  return sys_days{date};
}

// Characters of the text that belong to a date, so the clock search passes them over.
struct Span {
  std::size_t position = 0;
  std::size_t length = 0;
};

struct MonthNameDate {
  std::optional<sys_days> date;  // none when the month and day name no real date
  Span day;
  std::optional<Span> year;
};

// The day at the start of `side`, unless its digits go on as a time ("2pm", "10:30"): in "15 march 2pm" the day
// is the 15, not the 2.
std::optional<DayDigits> day_beside_month(std::string_view side) {
  const auto digits = find_day_digits(side);
  if (!digits) return std::nullopt;
  const std::size_t end = digits->position + digits->length;
  if (end < side.size() && (side[end] == ':' || side[end] == 'a' || side[end] == 'p')) return std::nullopt;
  return digits;
}

// A year written right after a date ("july 10 2027", "july 10th, 2027", "10 july 2027"): four digits standing
// alone, from this year on and at most a century ahead.
std::optional<std::pair<std::chrono::year, Span>> year_after(std::string_view text, std::size_t date_end,
                                                             std::chrono::year this_year) {
  std::size_t at = date_end;
  while (at < text.size() && (text[at] == ' ' || text[at] == ',')) ++at;
  std::size_t end = at;
  while (end < text.size() && is_ascii_digit(text[end])) ++end;
  if (end - at != 4 || (end < text.size() && is_ascii_letter(text[end]))) return std::nullopt;
  const std::chrono::year year{static_cast<int>(*parse_number(text.substr(at, 4), false))};
  if (year < this_year || year > this_year + std::chrono::years{kYearsAheadReadAsYear}) return std::nullopt;
  return std::pair{year, Span{at, 4}};
}

// The end of a day number with its ordinal suffix ("10th").
std::size_t day_end(std::string_view text, const Span& day) {
  std::size_t end = day.position + day.length;
  while (end < text.size() && is_ascii_letter(text[end])) ++end;
  return end;
}

// The first month name, as a word of its own, with a day beside it: the day after the name (up to its next
// occurrence), else the day the text starts with; and a year right after the two.
std::optional<MonthNameDate> month_name_date(std::string_view text, sys_days today) {
  for (const auto& [token, month] : kMonthTokens) {
    const auto first = find_word(text, token);
    if (first == std::string_view::npos) continue;
    const std::size_t after = first + token.size();
    const auto second = find_word(text, token, after);
    const auto following = text.substr(after, second == std::string_view::npos ? text.npos : second - after);
    std::optional<DayDigits> digits = day_beside_month(following);
    std::size_t base = after;
    if (!digits) {
      digits = day_beside_month(text.substr(0, first));
      base = 0;
    }
    if (!digits) continue;
    MonthNameDate found{std::nullopt, Span{base + digits->position, digits->length}, std::nullopt};
    const auto year = year_after(text, std::max(after, day_end(text, found.day)), year_month_day{today}.year());
    if (year) {
      found.year = year->second;
      const year_month_day date{year->first, std::chrono::month{month}, std::chrono::day{digits->day}};
      if (date.ok()) found.date = sys_days{date};
    } else {
      found.date = upcoming_date(month, digits->day, today);
    }
    return found;
  }
  return std::nullopt;
}

// A word written month/day ("3/15"); none at the first word that breaks the form.
std::optional<sys_days> numeric_date(std::string_view text, sys_days today) {
  for (const auto word : split_at(text, [](char32_t c) { return c == U' '; })) {
    std::string kept;
    for (const char c : word) {
      if ((c >= '0' && c <= '9') || c == '/') kept.push_back(c);
    }
    const auto slash = kept.find('/');
    if (slash == std::string::npos || kept.find('/', slash + 1) != std::string::npos) continue;
    const auto month = parse_number(std::string_view(kept).substr(0, slash), false);
    const auto day = parse_number(std::string_view(kept).substr(slash + 1), false);
    if (!month || !day) return std::nullopt;
    if (*month >= 1 && *month <= 12 && *day >= 1 && *day <= 31) return upcoming_date(*month, *day, today);
  }
  return std::nullopt;
}

std::optional<sys_days> named_day(std::string_view text, sys_days today) {
  for (const auto& group : kWeekdayGroups) {
    for (const auto alias : group.aliases) {
      if (!alias.empty() && contains(text, alias)) return today + (group.day - weekday{today});
    }
  }
  for (const auto& [word, days_ahead] : kRelativeDays) {
    if (contains(text, word)) return today + days{days_ahead};
  }
  return std::nullopt;
}

// The first day, from today on, at which the clock lies more than five minutes ahead of now. Usually today or
// tomorrow; a clock just after midnight asked for a few minutes before it is two days on.
sys_days next_day_with_clock_ahead(TimeOfDay clock, sys_days today, std::int32_t offset_minutes,
                                   std::chrono::system_clock::time_point now) {
  const std::int64_t clock_utc = std::int64_t{today.time_since_epoch().count()} * kSecondsPerDay +
                                 std::int64_t{clock.hour} * 3600 + std::int64_t{clock.minute} * 60 -
                                 std::int64_t{offset_minutes} * 60;
  const std::int64_t earliest = unix_seconds(now) + kTodayMarginSeconds;
  for (int ahead = 0; ahead < kDaysToFindClockAhead; ++ahead) {
    if (clock_utc + std::int64_t{ahead} * kSecondsPerDay > earliest) return today + days{ahead};
  }
  return today + days{kDaysToFindClockAhead};
}

}  // namespace

bool is_duration_unit(std::string_view word) {
  static constexpr std::array<std::string_view, 8> kUnits = {"minute", "minutes", "min", "mins",
                                                             "hour",   "hours",   "hr",  "hrs"};
  return std::find(kUnits.begin(), kUnits.end(), word) != kUnits.end();
}

std::optional<std::uint32_t> parse_day_token(std::string_view text) {
  const auto digits = find_day_digits(text);
  if (!digits) return std::nullopt;
  return digits->day;
}

std::optional<TimeOfDay> parse_clock_token(std::string_view token) {
  std::string body = ascii_lower(token);
  enum class Meridiem { None, Am, Pm } meridiem = Meridiem::None;
  if (body.ends_with("am")) {
    meridiem = Meridiem::Am;
    body.resize(body.size() - 2);
  } else if (body.ends_with("pm")) {
    meridiem = Meridiem::Pm;
    body.resize(body.size() - 2);
  } else if (body.ends_with('p')) {
    meridiem = Meridiem::Pm;
    body.pop_back();
  } else if (body.ends_with('a')) {
    meridiem = Meridiem::Am;
    body.pop_back();
  }

  std::optional<std::uint32_t> hour;
  std::optional<std::uint32_t> minute;
  if (const auto colon = body.find(':'); colon != std::string::npos) {
    hour = parse_number(std::string_view(body).substr(0, colon), true);
    minute = parse_number(std::string_view(body).substr(colon + 1), true);
  } else if (all_digits(body)) {
    if (body.empty() || body.size() > 4) return std::nullopt;
    const std::size_t hour_digits = body.size() <= 2 ? body.size() : body.size() - 2;
    hour = parse_number(std::string_view(body).substr(0, hour_digits), false);
    minute = body.size() <= 2 ? 0 : parse_number(std::string_view(body).substr(hour_digits), false);
  } else {
    hour = parse_number(body, true);
    minute = 0;
  }
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;

  std::uint32_t adjusted = *hour;
  switch (meridiem) {
    case Meridiem::Pm:
      if (adjusted < 12) adjusted += 12;
      break;
    case Meridiem::Am:
      if (adjusted == 12) adjusted = 0;
      break;
    case Meridiem::None:
      // Meetings are rarely at 1 to 7 in the morning: a bare small hour means the afternoon.
      if (adjusted >= 1 && adjusted <= 7) adjusted += 12;
      break;
  }
  return TimeOfDay{adjusted, *minute};
}

std::optional<TimeOfDay> parse_clock_from_text(std::string_view text) {
  const std::string lowered = replace_all(replace_all(ascii_lower(text), "p.m.", "pm"), "a.m.", "am");
  const auto tokens = split_at(lowered, [](char32_t c) { return c == U',' || is_white_space(c); });
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto clock = parse_clock_token(tokens[i]);
    if (!clock) continue;
    const auto token = tokens[i];
    if (token.ends_with("am") || token.ends_with("pm") || token.ends_with('a') || token.ends_with('p')) return clock;
    if (i + 1 < tokens.size() && is_duration_unit(tokens[i + 1])) continue;
    // "3 pm": the meridiem may stand as the next token.
    if (i + 1 < tokens.size()) {
      if (const auto joined = parse_clock_token(std::string(token) + std::string(tokens[i + 1]))) return joined;
    }
    return clock;
  }
  std::string without_space;
  for (const auto piece : split_at(lowered, is_white_space)) without_space.append(piece);
  return parse_clock_token(without_space);
}

std::optional<std::string> parse_meeting_datetime(std::string_view text, std::int32_t offset_minutes,
                                                  std::chrono::system_clock::time_point now,
                                                  const UtcOffsetAt& offset_at) {
  std::string unqualified(text);
  for (const auto phrase : kQualifierPhrases) unqualified = replace_all(unqualified, phrase, " ");
  const std::string t = normalised(unqualified);
  const LocalNow local = local_now(now, offset_minutes);

  // Now is in the offset of now.
  if (names_immediate_time(t)) return write_start(local.today, TimeOfDay{local.hour, local.minute}, offset_minutes, {});

  // The day and year of a month-name date are kept out of the clock search: otherwise "march 15 at 2pm" would
  // read the 15 as 15:00, "march 15, 2pm" would join it into "152pm" (13:52) and "july 10 2027" would be 20:27.
  std::string clock_text = t;
  std::optional<sys_days> date;
  if (const auto named = month_name_date(t, local.today)) {
    date = named->date;
    for (const auto& span : {std::optional<Span>(named->day), named->year}) {
      if (span) clock_text.replace(span->position, span->length, span->length, ' ');
    }
  } else {
    date = numeric_date(t, local.today);
  }
  if (!date) date = named_day(t, local.today);
  // A date without a time of day names no meeting time.
  const auto clock = parse_clock_from_text(clock_text);
  if (!clock) return std::nullopt;
  if (!date) date = next_day_with_clock_ahead(*clock, local.today, offset_minutes, now);
  return write_start(*date, *clock, offset_minutes, offset_at);
}

bool has_meeting_datetime(std::string_view text, std::int32_t offset_minutes,
                          std::chrono::system_clock::time_point now) {
  return parse_meeting_datetime(text, offset_minutes, now).has_value();
}

std::string anchor_wall_clock_rfc3339(std::string_view text, const UtcOffsetAt& offset_at) {
  const auto trimmed = trim(text);
  if (const auto parsed = parse_rfc3339(trimmed); parsed && parsed->offset_minutes == 0) {
    if (const auto local = resolve_wall_clock(parsed->wall, offset_at); local.offset_minutes != 0) {
      return format_rfc3339(local.wall, clamp_offset_minutes(local.offset_minutes));
    }
  }
  return std::string(trimmed);
}

std::string normalize_calendar_start_iso(std::string_view text, const UtcOffsetAt& offset_at) {
  return anchor_wall_clock_rfc3339(text, offset_at);
}

}  // namespace voro::scheduling
