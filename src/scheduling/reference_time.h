#pragma once
// The instant and UTC offset that time words in a request are read against, and the zone's rules for other times.
// Classifiers take it as an argument so that tests fix both; the program takes it from its clock and the local time
// zone.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/rfc3339.h"

namespace voro::scheduling {

// The UTC offset (minutes east) a zone has in force at an instant. A zone with daylight saving has two: a July start
// must not take January's offset because it is chosen or anchored in January.
using UtcOffsetAt = std::function<std::int32_t(std::chrono::system_clock::time_point)>;
// The same offset at every instant.
UtcOffsetAt fixed_offset(std::int32_t offset_minutes);
// The zone's own short name at an instant ("ACDT", "-03"), or none.
using ZoneNameAt = std::function<std::optional<std::string>(std::chrono::system_clock::time_point)>;

struct ReferenceTime {
  std::chrono::system_clock::time_point now;
  std::int32_t offset_minutes = 0;  // east of UTC, at `now`
  UtcOffsetAt offset_at{};          // at other times; none: `offset_minutes` at every instant
  ZoneNameAt name_at{};             // none: the zone has no names of its own
};

// A zone's rules as a reader of starts needs them: its offset and its own letters at any instant.
struct ZoneRules {
  UtcOffsetAt offset_at;
  ZoneNameAt name_at{};  // none: the zone's letters are not known
};

// The offsets a reference gives at other times: its zone's rules, or its one offset.
UtcOffsetAt offsets_of(const ReferenceTime& reference);

// The years a meeting start may fall in. Instants are counted in nanoseconds from 1970, which run out in April 2262,
// and a zone is asked for its offset a day either side of a start: every reader of a written date or a start refuses
// other years, so no start is ever worked out from a count that wrapped.
inline constexpr std::chrono::year kFirstStartYear{1970};
inline constexpr std::chrono::year kLastStartYear{2199};
// A date that exists and lies within those years.
bool is_start_date(const std::chrono::year_month_day& date);
// A complete RFC 3339 date-time whose date lies within those years, or none.
std::optional<Rfc3339DateTime> parse_start(std::string_view text);

// A wall-clock time (its date within the start years) as it happens in a zone. The clocks show most times once; a
// time they show twice (they went back) is the first of the two, still in the offset before the change; a time they
// skip (they went forward) is moved forward by the skipped stretch, into the offset after it. The page's date fields
// read typed times the same way, so a time shown on a card and the time booked agree.
Rfc3339DateTime resolve_wall_clock(const WallClock& wall, const UtcOffsetAt& zone);
// The instant a date-time names.
std::chrono::system_clock::time_point instant_of(const Rfc3339DateTime& time);
// An instant as the clocks of an offset show it, to the whole second.
Rfc3339DateTime in_offset(std::chrono::system_clock::time_point instant, std::int32_t offset_minutes);

// The local zone's UTC offset at `instant` in whole minutes, truncated toward zero (the process's TZ rules).
std::int32_t local_utc_offset_minutes(std::chrono::system_clock::time_point instant);
// The local zone's abbreviation at `instant` (the process's TZ rules).
std::optional<std::string> local_zone_name(std::chrono::system_clock::time_point instant);

// The local zone's rules (the process's TZ).
ZoneRules local_zone_rules();

// The clock's current instant with the local zone's offset at that instant and its rules for other times.
ReferenceTime current_reference_time(const Clock& clock);

}  // namespace voro::scheduling
