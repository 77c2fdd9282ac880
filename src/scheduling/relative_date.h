#pragma once
// Days told relative to today ("in 3 days", "a week from friday", "friday week", "the friday after next", "the day
// after tomorrow", "tuesday next week"), and the words that move the day in ways this reader does not follow. A
// request whose day is moved by words nobody read must name no day at all: the weekday or "tomorrow" inside it is
// not the day the user meant.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace voro::scheduling {

// A word of a normalised request: its characters up to trailing punctuation ("3rd," is "3rd"), and where it starts.
struct TextWord {
  std::string_view text;
  std::size_t position;
};
// The words of a text normalised to single blanks.
std::vector<TextWord> text_words(std::string_view text);

// "one" to "fifty-nine" (hyphenated or not: "twentyfive" is not a word); none for other words.
std::optional<std::uint32_t> number_word(std::string_view word);

// The words of each weekday, in the order they are tried.
struct WeekdayGroup {
  std::chrono::weekday day;
  std::array<std::string_view, 4> aliases;  // unused places stay empty
};
inline constexpr std::array<WeekdayGroup, 7> kWeekdayGroups = {{
    {std::chrono::Monday, {"monday", "mon"}},
    {std::chrono::Tuesday, {"tuesday", "tue", "tues"}},
    {std::chrono::Wednesday, {"wednesday", "wed"}},
    {std::chrono::Thursday, {"thursday", "thu", "thur", "thurs"}},
    {std::chrono::Friday, {"friday", "fri"}},
    {std::chrono::Saturday, {"saturday", "sat"}},
    {std::chrono::Sunday, {"sunday", "sun"}},
}};

// The weekday a word of its own names ("friday", "fri"; "mon" inside "month" is none), or none.
std::optional<std::chrono::weekday> weekday_of_word(std::string_view word);

struct RelativeDate {
  // The day told; none when the text moves the day in a way that is not read ("next week at 10", "the day after
  // friday", "in a few days"), or names a day of this week that has passed.
  std::optional<std::chrono::sys_days> date;
  // The words of the form, which the clock search passes over ("3" of "in 3 days").
  std::vector<TextWord> words;
};

// The relative day of a normalised request against local today; none when the text has no word that moves the day
// from today or a weekday, so the other readers decide.
std::optional<RelativeDate> relative_date(const std::vector<TextWord>& words, std::chrono::sys_days today);

}  // namespace voro::scheduling
