#include "scheduling/meeting_time.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/unicode_text.h"
#include "base/rfc3339.h"
#include "scheduling/relative_date.h"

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

// In the zone of `offset_at` when there is one (a time the clocks skip moves forward), else in `offset_minutes`; none
// for a date outside the years a start may fall in.
std::optional<std::string> write_start(sys_days date, TimeOfDay clock, std::int32_t offset_minutes,
                                       const UtcOffsetAt& offset_at) {
  const WallClock wall{year_month_day{date}, clock.hour, clock.minute, 0, 0};
  if (!is_start_date(wall.date)) return std::nullopt;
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

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

struct DayDigits {
  std::uint32_t day;
  std::size_t length;
};

// The day of month a text starts with, and how many digits it takes.
std::optional<DayDigits> leading_day(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && is_ascii_digit(text[length])) ++length;
  const auto day = parse_number(text.substr(0, length), false);
  if (!day || *day < 1 || *day > 31) return std::nullopt;
  return DayDigits{*day, length};
}

// Characters of the text that belong to a date, so the clock search passes them over.
struct Span {
  std::size_t position = 0;
  std::size_t length = 0;
};

Span span_of(const TextWord& word) { return {word.position, word.text.size()}; }

// A date the text names: the date, or none when it names one that does not exist or has passed ("feb 30", "june 3
// 2020"), which the user must choose again rather than find another day booked; and where its digits are.
struct DateReading {
  std::optional<sys_days> date;
  std::vector<Span> spans;
};

// "3", "03", "3rd", "21st": a day of month, the ordinal suffix optional unless `suffix_required`.
std::optional<unsigned> day_word(std::string_view word, bool suffix_required) {
  const auto digits = leading_day(word);
  if (!digits || digits->length > 2) return std::nullopt;
  const auto suffix = word.substr(digits->length);
  const bool ordinal = suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th";
  if (!ordinal && (suffix_required || !suffix.empty())) return std::nullopt;
  return digits->day;
}

// Four digits that, beside a date, are its year: 1900 to 2099. "july 10 2330" keeps its 23:30.
std::optional<std::chrono::year> year_word(std::string_view word) {
  if (word.size() != 4 || !all_digits(word) || !(word.starts_with("19") || word.starts_with("20"))) {
    return std::nullopt;
  }
  return std::chrono::year{static_cast<int>(*parse_number(word, false))};
}

std::optional<unsigned> month_word(std::string_view word) {
  for (const auto& [token, month] : kMonthTokens) {
    if (word == token) return month;
  }
  return std::nullopt;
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

// With a year the date as written, unless it has passed or lies beyond the years a start may fall in; without, the
// next such date.
std::optional<sys_days> dated(unsigned month, unsigned day, std::optional<std::chrono::year> year, sys_days today) {
  if (!year) return upcoming_date(month, day, today);
  const year_month_day date{*year, std::chrono::month{month}, std::chrono::day{day}};
  if (!is_start_date(date) || sys_days{date} < today) return std::nullopt;
  return sys_days{date};
}

// Whether the month word at `i` names a month as a time ("in march", "early june", "october"), rather than a person
// or a verb ("with May", "may we", "April's notes"): a full name that is no name or verb, or a month after a word
// that places a time in it.
bool names_month_as_time(const std::vector<TextWord>& words, std::size_t i) {
  static constexpr std::array<std::string_view, 7> kOnlyMonths = {"january", "february", "march",   "september",
                                                                  "october", "november", "december"};
  static constexpr std::array<std::string_view, 6> kInMonth = {"in", "during", "early", "late", "mid", "until"};
  const auto word = words[i].text;
  if (std::find(kOnlyMonths.begin(), kOnlyMonths.end(), word) != kOnlyMonths.end()) return true;
  return i > 0 && std::find(kInMonth.begin(), kInMonth.end(), words[i - 1].text) != kInMonth.end();
}

// A month name, as a word of its own, with a day on either side ("june 3rd", "3 june", "the 3rd of june") and maybe a
// year after both. A month word with neither a day nor a year beside it is passed over: it may be a name ("with May
// on May 5").
std::optional<DateReading> month_name_date(const std::vector<TextWord>& words, sys_days today) {
  const auto text_at = [&words](std::size_t i) { return i < words.size() ? words[i].text : std::string_view{}; };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto month = month_word(words[i].text);
    if (!month) continue;
    std::optional<std::size_t> day_at;
    const std::size_t after = text_at(i + 1) == "the" ? i + 2 : i + 1;
    const std::size_t before = i > 0 && words[i - 1].text == "of" ? i - 1 : i;
    if (day_word(text_at(after), false)) {
      day_at = after;
    } else if (before > 0 && day_word(words[before - 1].text, false)) {
      day_at = before - 1;
    }
    const std::size_t year_at = day_at && *day_at > i ? *day_at + 1 : i + 1;
    const auto year = year_word(text_at(year_at));
    if (!day_at && !year) continue;
    DateReading reading;
    if (year) reading.spans.push_back(span_of(words[year_at]));
    if (day_at) {
      reading.spans.push_back(span_of(words[*day_at]));
      reading.date = dated(*month, *day_word(words[*day_at].text, false), year, today);
    }
    return reading;
  }
  return std::nullopt;
}

// A month named as a time with no day in it ("in march at 3pm"): the user has a day in mind that the text does not
// give.
bool names_month_without_day(const std::vector<TextWord>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (month_word(words[i].text) && names_month_as_time(words, i)) return true;
  }
  return false;
}

// "2027-06-03", also at the head of a date-time ("2027-06-03t09:00", whose clock stays readable).
std::optional<DateReading> iso_date(const std::vector<TextWord>& words, sys_days today) {
  for (const auto& word : words) {
    const auto text = word.text;
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || (text.size() > 10 && text[10] != 't')) continue;
    const auto year = text.substr(0, 4);
    const auto month = text.substr(5, 2);
    const auto day = text.substr(8, 2);
    if (!all_digits(year) || !all_digits(month) || !all_digits(day)) continue;
    return DateReading{dated(*parse_number(month, false), *parse_number(day, false),
                             std::chrono::year{static_cast<int>(*parse_number(year, false))}, today),
                       {Span{word.position, std::min<std::size_t>(text.size(), 11)}}};
  }
  return std::nullopt;
}

// A word written month/day ("3/15") or month/day/year ("3/15/2027", "3/15/27"), month first; not when it says how
// long the meeting lasts ("a 1/2 hour call").
std::optional<DateReading> numeric_date(const std::vector<TextWord>& words, sys_days today) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto text = words[i].text;
    const bool shaped = !text.starts_with('/') && !text.ends_with('/') && !contains(text, "//") &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c == '/' || is_ascii_digit(c); });
    if (!shaped) continue;
    const auto parts = split_at(text, [](char32_t c) { return c == U'/'; });
    if (parts.size() < 2 || parts.size() > 3 || parts[0].size() > 2 || parts[1].size() > 2) continue;
    if (parts.size() == 3 && parts[2].size() != 2 && parts[2].size() != 4) continue;
    if (i + 1 < words.size() && is_duration_unit(words[i + 1].text)) continue;
    std::optional<std::chrono::year> year;
    if (parts.size() == 3) {
      const int written = static_cast<int>(*parse_number(parts[2], false));
      year = std::chrono::year{parts[2].size() == 2 ? 2000 + written : written};
    }
    const auto month = *parse_number(parts[0], false);
    const auto day = *parse_number(parts[1], false);
    DateReading reading{std::nullopt, {span_of(words[i])}};
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31) reading.date = dated(month, day, year, today);
    return reading;
  }
  return std::nullopt;
}

// The weekday a word of its own names ("friday", "fri"); "mon" inside "month" is no weekday here.
std::optional<weekday> weekday_word(const std::vector<TextWord>& words) {
  for (const auto& word : words) {
    if (const auto day = weekday_of_word(word.text)) return day;
  }
  return std::nullopt;
}

std::optional<sys_days> named_day(std::string_view text, sys_days today) {
  for (const auto& group : kWeekdayGroups) {
    for (const auto alias : group.aliases) {
      if (alias.empty() || !contains(text, alias)) continue;
      const sys_days day = today + (group.day - weekday{today});
      // "next tuesday" asked on a Tuesday is not today.
      return day == today && contains(text, "next " + std::string(alias)) ? day + days{7} : day;
    }
  }
  for (const auto& [word, days_ahead] : kRelativeDays) {
    if (contains(text, word)) return today + days{days_ahead};
  }
  return std::nullopt;
}

// "on the 3rd", "friday the 13th at 3pm": the next such day of a month from today on. After "the" alone only where a
// time may follow, so "the 2nd interview" names no day.
std::optional<DateReading> ordinal_day(const std::vector<TextWord>& words, sys_days today) {
  static constexpr std::array<std::string_view, 4> kTimeLinks = {"at", "around", "from", "by"};
  for (std::size_t i = 1; i < words.size(); ++i) {
    const auto day = day_word(words[i].text, true);
    const auto before = words[i - 1].text;
    if (!day || (before != "the" && before != "on")) continue;
    const auto next = i + 1 < words.size() ? words[i + 1].text : std::string_view{};
    const bool time_may_follow = next.empty() || is_ascii_digit(next.front()) ||
                                 std::find(kTimeLinks.begin(), kTimeLinks.end(), next) != kTimeLinks.end();
    const bool after_on = before == "on" || (i >= 2 && words[i - 2].text == "on");
    if (!after_on && !time_may_follow) continue;
    const year_month_day now{today};
    for (std::chrono::months ahead{0}; ahead < std::chrono::months{12}; ++ahead) {
      const auto month = now.year() / now.month() + ahead;
      const year_month_day date{month / std::chrono::day{*day}};
      if (date.ok() && sys_days{date} >= today) return DateReading{sys_days{date}, {span_of(words[i])}};
    }
  }
  return std::nullopt;
}

// A year standing on its own ("the 2027 plan") names no time of day; "at 2030" still does.
void blank_lone_years(std::string& clock_text, std::chrono::year this_year) {
  const auto words = text_words(clock_text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto year = year_word(words[i].text);
    if (!year || *year < this_year - std::chrono::years{1} || *year > this_year + std::chrono::years{10}) continue;
    if (i > 0 && words[i - 1].text == "at") continue;
    clock_text.replace(words[i].position, 4, 4, ' ');
  }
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

bool is_meridiem(std::string_view token) { return token == "am" || token == "pm" || token == "a" || token == "p"; }

// An hour written as a word, "one" to "twelve", as the digits a clock token reads.
std::optional<std::string> hour_word_digits(std::string_view token) {
  const auto hour = number_word(token);
  if (!hour || *hour < 1 || *hour > 12) return std::nullopt;
  return std::to_string(*hour);
}

// The hour at `tokens[k]` in digits or in words, with its meridiem maybe the next token ("9", "nine", "5pm", "five
// pm"): read as a clock token is (a bare 4 is 16:00), on the hour only.
std::optional<TimeOfDay> hour_at(const std::vector<std::string_view>& tokens, std::size_t k) {
  if (k >= tokens.size()) return std::nullopt;
  std::string hour = hour_word_digits(tokens[k]).value_or(std::string(tokens[k]));
  if (k + 1 < tokens.size() && is_meridiem(tokens[k + 1])) hour += tokens[k + 1];
  const auto clock = parse_clock_token(hour);
  if (!clock || clock->minute != 0) return std::nullopt;
  return clock;
}

// A clock told as minutes past or to an hour, from `tokens[i]` on: "quarter past 4" (16:15), "half past 10", "20
// past 3", "ten past nine", "twenty-five past 10", "10 minutes past 9", "quarter to 5" (16:45), "twenty to five"
// (16:40). The hour reads as a clock token does, in digits or words. Minutes "to" an hour are told in words or with
// their unit ("10 minutes to 5"): "1 to 2pm" and "from ten to eleven" are ranges.
std::optional<TimeOfDay> clock_around_hour(const std::vector<std::string_view>& tokens, std::size_t i) {
  const auto at = [&tokens](std::size_t k) { return k < tokens.size() ? tokens[k] : std::string_view{}; };
  std::optional<std::uint32_t> minutes;
  bool in_words = true;
  if (at(i) == "quarter") {
    minutes = 15;
  } else if (at(i) == "half") {
    minutes = 30;
  } else if (const auto word = number_word(at(i))) {
    minutes = word;
  } else if (at(i).size() <= 2) {
    minutes = parse_number(at(i), false);
    in_words = false;
  }
  if (!minutes || *minutes == 0 || *minutes > 59) return std::nullopt;
  std::size_t link = i + 1;
  const bool with_unit = at(i) != "quarter" && at(i) != "half" && is_duration_unit(at(link));
  if (with_unit) ++link;
  const bool in_range = i > 0 && (at(i - 1) == "from" || at(i - 1) == "between");
  const bool past = at(link) == "past";
  const bool to = at(link) == "to" && at(i) != "half" && (in_words || with_unit) && !in_range;
  if (!past && !to) return std::nullopt;
  const auto hour = hour_at(tokens, link + 1);
  if (!hour) return std::nullopt;
  if (past) return TimeOfDay{hour->hour, *minutes};
  // A quarter to midnight is 23:45.
  return TimeOfDay{(hour->hour + 23) % 24, 60 - *minutes};
}

// An hour in words where it cannot be anything else: after "at", "by", "around", "from" or "between", or before a
// meridiem or "o'clock" ("at ten", "nine am", "three o'clock", "between two and three pm").
std::optional<TimeOfDay> hour_in_words(const std::vector<std::string_view>& tokens, std::size_t i) {
  if (!hour_word_digits(tokens[i])) return std::nullopt;
  const auto before = i > 0 ? tokens[i - 1] : std::string_view{};
  const auto after = i + 1 < tokens.size() ? tokens[i + 1] : std::string_view{};
  const bool placed =
      before == "at" || before == "by" || before == "around" || before == "from" || before == "between";
  if (!placed && !is_meridiem(after) && after != "o'clock") return std::nullopt;
  return hour_at(tokens, i);
}

}  // namespace

bool is_duration_unit(std::string_view word) {
  static constexpr std::array<std::string_view, 8> kUnits = {"minute", "minutes", "min", "mins",
                                                             "hour",   "hours",   "hr",  "hrs"};
  return std::find(kUnits.begin(), kUnits.end(), word) != kUnits.end();
}

std::optional<std::uint32_t> parse_day_token(std::string_view text) {
  const auto digits = leading_day(trim(text));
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
  std::string_view hour_text = body;
  if (const auto colon = body.find(':'); colon != std::string::npos) {
    hour_text = std::string_view(body).substr(0, colon);
    minute = parse_number(std::string_view(body).substr(colon + 1), true);
  } else if (all_digits(body)) {
    if (body.empty() || body.size() > 4) return std::nullopt;
    hour_text = std::string_view(body).substr(0, body.size() <= 2 ? body.size() : body.size() - 2);
    minute = body.size() <= 2 ? 0 : parse_number(std::string_view(body).substr(hour_text.size()), false);
  } else {
    minute = 0;
  }
  hour = parse_number(hour_text, true);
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
      // Meetings are rarely at 1 to 7 in the morning: a bare small hour means the afternoon. An hour written with a
      // leading zero ("01:30", "0700") is on a 24-hour clock and means what it says.
      if (adjusted >= 1 && adjusted <= 7 && !hour_text.starts_with('0')) adjusted += 12;
      break;
  }
  return TimeOfDay{adjusted, *minute};
}

std::optional<TimeOfDay> parse_clock_from_text(std::string_view text) {
  const std::string lowered = replace_all(replace_all(ascii_lower(text), "p.m.", "pm"), "a.m.", "am");
  const auto tokens = split_at(lowered, [](char32_t c) { return c == U',' || is_white_space(c); });
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (const auto told = clock_around_hour(tokens, i)) return told;
    if (const auto told = hour_in_words(tokens, i)) return told;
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

  // A day told relative to today is read first: a weekday or "tomorrow" inside it ("a week from friday", "the day
  // after tomorrow") is not the day meant, and "a week from now" is no time of its own.
  const auto words = text_words(t);
  const auto relative = relative_date(words, local.today);

  // Now is in the offset of now.
  if (!relative && names_immediate_time(t)) {
    return write_start(local.today, TimeOfDay{local.hour, local.minute}, offset_minutes, {});
  }

  // A written date is read before a day named by a word: "friday the 13th" is the 13th. Its digits are kept out of the
  // clock search: otherwise "march 15 at 2pm" would read the 15 as 15:00, "march 15, 2pm" would join it into "152pm"
  // (13:52) and "july 10 2027" would be 20:27.
  std::optional<DateReading> reading = month_name_date(words, local.today);
  if (!reading) reading = iso_date(words, local.today);
  if (!reading) reading = numeric_date(words, local.today);
  if (!reading) reading = ordinal_day(words, local.today);
  // A month without a day: rather than today, the user is left to choose.
  if (!reading && names_month_without_day(words)) return std::nullopt;
  std::optional<sys_days> date;
  std::string clock_text = t;
  if (relative) {
    // Words that move the day in a way not read, or a relative day beside a written date: rather than another day,
    // the user is left to choose. The form's words ("3" of "in 3 days") are no clock.
    if (!relative->date || reading) return std::nullopt;
    date = relative->date;
    for (const auto& word : relative->words) {
      clock_text.replace(word.position, word.text.size(), word.text.size(), ' ');
    }
  } else if (!reading) {
    date = named_day(t, local.today);
  } else {
    // A date that does not exist or has passed, or that is not the weekday the text names with it ("friday the
    // 13th" when the 13th is a Wednesday): rather than another day, the user is left to choose.
    if (!reading->date) return std::nullopt;
    if (const auto named = weekday_word(words); named && weekday{*reading->date} != *named) return std::nullopt;
    date = reading->date;
    for (const auto& span : reading->spans) clock_text.replace(span.position, span.length, span.length, ' ');
  }
  blank_lone_years(clock_text, year_month_day{local.today}.year());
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
  if (const auto parsed = parse_start(trimmed); parsed && parsed->offset_minutes == 0) {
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
