#pragma once
// Reading the meeting time that a user writes or dictates inside a request ("friday 3pm", "tomorrow at 10:30
// a.m.") as one start in the user's UTC offset, and giving starts that arrive in UTC the user's offset.
// Pure text and calendar arithmetic: the caller passes the current instant and the offset.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/rfc3339.h"
#include "scheduling/reference_time.h"

namespace voro::scheduling {

// A time of day: hour 0..23, minute 0..59.
struct TimeOfDay {
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  bool operator==(const TimeOfDay&) const = default;
};

// The start named in `text` as RFC 3339, or none when the text names no time of day or a date that does not exist
// or has passed, or moves the day with words it does not read ("next week at 10", "in a few days"). `now` is the
// current instant and `offset_minutes` the offset (minutes east of UTC) in force then: relative words ("tomorrow",
// "friday", "in 3 days", "a week from friday", "at 3", "ten past nine") are read against them. With `offset_at` the start is written in the
// zone's offset at its own date (a July meeting asked for in January takes summer time), a time the clocks skip
// moved forward past the change; without it, in `offset_minutes`.
std::optional<std::string> parse_meeting_datetime(std::string_view text, std::int32_t offset_minutes,
                                                  std::chrono::system_clock::time_point now,
                                                  const UtcOffsetAt& offset_at = {});
bool has_meeting_datetime(std::string_view text, std::int32_t offset_minutes,
                          std::chrono::system_clock::time_point now);

// The first time of day in free text ("at 3 pm", "10:30a.m.", "quarter to five"); a number followed by a duration
// unit is passed over.
std::optional<TimeOfDay> parse_clock_from_text(std::string_view text);
// One token such as "3pm", "10:30", "930am", "2p" or "1530"; a bare 1..7 is read as afternoon.
std::optional<TimeOfDay> parse_clock_token(std::string_view token);
// A lower-case word that, after a number, says how long a meeting lasts ("minutes", "hr"): "a 15 minute call" names
// neither a clock nor a person.
bool is_duration_unit(std::string_view word);
// The day of month that the trimmed text starts with ("5th at 3pm" gives 5).
std::optional<std::uint32_t> parse_day_token(std::string_view text);

// A complete RFC 3339 time in UTC is read as a wall-clock time of the zone (see resolve_wall_clock) and written in the
// (clamped) offset in force then; any other text comes back trimmed.
std::string anchor_wall_clock_rfc3339(std::string_view text, const UtcOffsetAt& offset_at);
// The calendar start the integration is given: the same as anchoring.
std::string normalize_calendar_start_iso(std::string_view text, const UtcOffsetAt& offset_at);

}  // namespace voro::scheduling
