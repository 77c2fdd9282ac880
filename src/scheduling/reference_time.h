#pragma once
// The instant and UTC offset that time words in a request are read against. Classifiers take it as an argument so
// that tests fix both; the program takes it from its clock and the local time zone.

#include <chrono>
#include <cstdint>
#include <functional>

#include "base/clock.h"
#include "base/rfc3339.h"

namespace voro::scheduling {

// The UTC offset (minutes east) in force at a wall-clock date and time. A zone with daylight saving has two: a
// July start must not take January's offset because it is chosen or anchored in January.
using UtcOffsetAt = std::function<std::int32_t(const WallClock&)>;
// The same offset at every date.
UtcOffsetAt fixed_offset(std::int32_t offset_minutes);

struct ReferenceTime {
  std::chrono::system_clock::time_point now;
  std::int32_t offset_minutes = 0;  // east of UTC, at `now`
  UtcOffsetAt offset_at{};          // at other times; none: `offset_minutes` at every date
};

// The offsets a reference gives at other times: its zone's rules, or its one offset.
UtcOffsetAt offsets_of(const ReferenceTime& reference);

// The local zone's UTC offset at `instant` in whole minutes, truncated toward zero (the process's TZ rules).
std::int32_t local_utc_offset_minutes(std::chrono::system_clock::time_point instant);

// The local zone's UTC offset in force at a wall-clock date and time, in whole minutes truncated toward zero. A
// time the clocks skip over takes the offset after the change.
std::int32_t local_utc_offset_minutes_at(const WallClock& wall);

// The clock's current instant with the local zone's offset at that instant and its rules for other times.
ReferenceTime current_reference_time(const Clock& clock);

}  // namespace voro::scheduling
