#pragma once
// The instant and UTC offset that time words in a request are read against. Classifiers take it as an argument so
// that tests fix both; the program takes it from its clock and the local time zone.

#include <chrono>
#include <cstdint>

#include "base/clock.h"

namespace voro::scheduling {

struct ReferenceTime {
  std::chrono::system_clock::time_point now;
  std::int32_t offset_minutes = 0;  // east of UTC
};

// The local zone's UTC offset at `instant` in whole minutes, truncated toward zero (the process's TZ rules).
std::int32_t local_utc_offset_minutes(std::chrono::system_clock::time_point instant);

// The clock's current instant with the local zone's offset at that instant.
ReferenceTime current_reference_time(const Clock& clock);

}  // namespace voro::scheduling
