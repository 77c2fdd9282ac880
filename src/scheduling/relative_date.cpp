#include "scheduling/relative_date.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "base/text.h"
#include "base/unicode_text.h"

namespace voro::scheduling {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::weekday;

constexpr std::array<std::string_view, 20> kSmallNumberWords = {
    "zero",  "one",    "two",    "three",    "four",     "five",    "six",       "seven",     "eight",    "nine",
    "ten",   "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen",   "seventeen", "eighteen", "nineteen"};
constexpr std::array<std::string_view, 4> kTensWords = {"twenty", "thirty", "forty", "fifty"};

// Words that move the day whatever stands beside them; none of them names a day this reader could work out alone.
constexpr std::array<std::string_view, 9> kDayMovingWords = {
    "weekend", "weekends", "yesterday", "ago", "overmorrow", "following", "months", "years", "fortnights"};

// How many days one of a unit counts: "days" 1, "weeks" 7, "fortnight" 14; also "days'" and "week's" of "in 3
// days' time".
std::optional<int> unit_days(std::string_view word) {
  if (word.ends_with("'s")) {
    word.remove_suffix(2);
  } else if (word.ends_with('\'')) {
    word.remove_suffix(1);
  }
  if (word == "day" || word == "days") return 1;
  if (word == "week" || word == "weeks") return 7;
  if (word == "fortnight") return 14;
  return std::nullopt;
}

// How many units: "3", "three", "a". Three digits at most: a thousand days lies beyond any date a start may have.
std::optional<int> count_of(std::string_view word) {
  if (word == "a" || word == "an") return 1;
  if (!word.empty() && word.size() <= 3 && std::all_of(word.begin(), word.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    int value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    return value > 0 ? std::optional<int>(value) : std::nullopt;
  }
  if (const auto number = number_word(word); number && *number > 0) return static_cast<int>(*number);
  return std::nullopt;
}

// The weekday from today on, today itself included ("friday" said on a Friday is today).
sys_days coming(weekday day, sys_days today) { return today + (day - weekday{today}); }
// The weekday after today ("the friday after next" said on a Thursday is eight days on).
sys_days after_today(weekday day, sys_days today) {
  const sys_days date = coming(day, today);
  return date == today ? date + days{7} : date;
}
sys_days monday_of(sys_days day) { return day - (weekday{day} - std::chrono::Monday); }

// Words [first, end) of the text that tell the day.
struct Form {
  sys_days date;
  std::size_t first;
  std::size_t end;
};

class Reader {
 public:
  Reader(const std::vector<TextWord>& words, sys_days today) : words_(words), today_(today) {}

  std::string_view at(std::size_t k) const { return k < words_.size() ? words_[k].text : std::string_view{}; }

  // The day an anchor word names: "now", "today", "tomorrow", a weekday.
  std::optional<sys_days> anchor(std::string_view word, bool weekday_only) const {
    if (const auto day = weekday_of_word(word)) return coming(*day, today_);
    if (weekday_only) return std::nullopt;
    if (word == "now" || word == "today") return today_;
    if (word == "tomorrow") return today_ + days{1};
    return std::nullopt;
  }

  // "3 days from now", "a week from friday", "two weeks after monday", "a week on friday", from word i on.
  std::optional<Form> counted_from_anchor(std::size_t i) const {
    const auto count = count_of(at(i));
    const auto unit = unit_days(at(i + 1));
    const auto link = at(i + 2);
    if (!count || !unit || (link != "from" && link != "after" && link != "on")) return std::nullopt;
    const auto from = anchor(at(i + 3), link == "on");
    if (!from) return std::nullopt;
    return Form{*from + days{*count * *unit}, i, i + 4};
  }

  std::optional<Form> form_at(std::size_t i) const {
    const std::size_t with_the = i > 0 && at(i - 1) == "the" ? i - 1 : i;
    if (at(i) == "day" && at(i + 1) == "after" && at(i + 2) == "tomorrow") {
      return Form{today_ + days{2}, with_the, i + 3};
    }
    if (const auto day = weekday_of_word(at(i))) {
      if (at(i + 1) == "after" && at(i + 2) == "next") return Form{after_today(*day, today_) + days{7}, with_the, i + 3};
      if (at(i + 1) == "week") return Form{coming(*day, today_) + days{7}, i, i + 2};
    }
    if (at(i) == "in") {
      // "in a week from friday" counts from friday; "in two weeks on monday" may name either of two Mondays.
      const bool on = at(i + 3) == "on";
      if (auto counted = counted_from_anchor(i + 1); counted && !on) return Form{counted->date, i, counted->end};
      const auto count = count_of(at(i + 1));
      const auto unit = unit_days(at(i + 2));
      if (count && unit) return Form{today_ + days{*count * *unit}, i, at(i + 3) == "time" ? i + 4 : i + 3};
    }
    return counted_from_anchor(i);
  }

  // "tuesday next week", "next week on tuesday", "friday this week": the weekday of that calendar week (Monday
  // first), when the text names exactly one weekday. One of this week that has passed names no day.
  std::optional<RelativeDate> week_form() const {
    for (std::size_t i = 0; i + 1 < words_.size(); ++i) {
      if ((at(i) != "next" && at(i) != "this") || at(i + 1) != "week") continue;
      std::optional<std::size_t> named;
      for (std::size_t k = 0; k < words_.size(); ++k) {
        if (!weekday_of_word(at(k))) continue;
        if (named) return RelativeDate{};
        named = k;
      }
      if (!named) return RelativeDate{};
      const sys_days week = monday_of(today_) + days{at(i) == "next" ? 7 : 0};
      const sys_days date = week + (*weekday_of_word(at(*named)) - std::chrono::Monday);
      RelativeDate reading = alone(date, {i, i + 1, *named});
      if (reading.date && *reading.date < today_) reading.date.reset();
      return reading;
    }
    return std::nullopt;
  }

  // Whether word k moves the day in a way no form here reads.
  bool moves_day(std::size_t k) const {
    const auto word = at(k);
    const auto next = at(k + 1);
    if (unit_days(word)) return true;
    if (std::find(kDayMovingWords.begin(), kDayMovingWords.end(), word) != kDayMovingWords.end()) return true;
    // "this month at 3pm" keeps its old reading; "next month", "end of month", "in a year" move the day.
    if (word == "month" || word == "year") return k == 0 || at(k - 1) != "this";
    if (word == "later") return next != "today" && next != "tonight";
    // "after friday", "the monday after", "before next week", "last friday"; not "after the demo on friday".
    const auto names_day = [](std::string_view other) {
      return weekday_of_word(other) || other == "tomorrow" || other == "today" || other == "next" ||
             other == "week" || other == "weekend";
    };
    if (word == "last") return names_day(next);
    return (word == "after" || word == "before") && (names_day(next) || (k > 0 && names_day(at(k - 1))));
  }

  // Whether word k tells a day of its own: a weekday, "today", "tomorrow", or a word that moves the day.
  bool tells_day(std::size_t k) const {
    const auto word = at(k);
    return weekday_of_word(word) || word == "today" || word == "tomorrow" || word == "tonight" || moves_day(k);
  }

  // The day a form tells, when no word outside it tells another; its words go with it.
  RelativeDate alone(sys_days date, const std::vector<std::size_t>& kept) const {
    RelativeDate reading;
    for (std::size_t k = 0; k < words_.size(); ++k) {
      if (std::find(kept.begin(), kept.end(), k) != kept.end()) {
        reading.words.push_back(words_[k]);
      } else if (tells_day(k)) {
        return RelativeDate{};
      }
    }
    reading.date = date;
    return reading;
  }

  std::optional<RelativeDate> read() const {
    if (auto week = week_form()) return week;
    for (std::size_t i = 0; i < words_.size(); ++i) {
      const auto form = form_at(i);
      if (!form) continue;
      std::vector<std::size_t> kept;
      for (std::size_t k = form->first; k < form->end; ++k) kept.push_back(k);
      return alone(form->date, kept);
    }
    for (std::size_t k = 0; k < words_.size(); ++k) {
      if (moves_day(k)) return RelativeDate{};
    }
    return std::nullopt;
  }

 private:
  const std::vector<TextWord>& words_;
  sys_days today_;
};

}  // namespace

std::vector<TextWord> text_words(std::string_view text) {
  std::vector<TextWord> words;
  for (const auto piece : split_at(text, [](char32_t c) { return c == U' '; })) {
    auto word = piece;
    while (!word.empty() && (word.back() == ',' || word.back() == '.' || word.back() == ';')) word.remove_suffix(1);
    words.push_back({word, static_cast<std::size_t>(piece.data() - text.data())});
  }
  return words;
}

std::optional<std::uint32_t> number_word(std::string_view word) {
  for (std::size_t i = 0; i < kSmallNumberWords.size(); ++i) {
    if (word == kSmallNumberWords[i]) return static_cast<std::uint32_t>(i);
  }
  for (std::size_t i = 0; i < kTensWords.size(); ++i) {
    const auto tens = kTensWords[i];
    const auto value = static_cast<std::uint32_t>((i + 2) * 10);
    if (word == tens) return value;
    if (!word.starts_with(tens) || word.size() <= tens.size() + 1 || word[tens.size()] != '-') continue;
    const auto unit = word.substr(tens.size() + 1);
    for (std::size_t u = 1; u <= 9; ++u) {
      if (unit == kSmallNumberWords[u]) return value + static_cast<std::uint32_t>(u);
    }
  }
  return std::nullopt;
}

std::optional<weekday> weekday_of_word(std::string_view word) {
  if (word.empty()) return std::nullopt;
  for (const auto& group : kWeekdayGroups) {
    if (std::find(group.aliases.begin(), group.aliases.end(), word) != group.aliases.end()) return group.day;
  }
  return std::nullopt;
}

std::optional<RelativeDate> relative_date(const std::vector<TextWord>& words, sys_days today) {
  return Reader(words, today).read();
}

}  // namespace voro::scheduling
