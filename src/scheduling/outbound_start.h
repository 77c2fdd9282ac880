#pragma once
// When an invite is sent without a time, the meeting is put at 10:00 on the user's next working day.

#include <chrono>
#include <cstdint>
#include <string>

#include "scheduling/reference_time.h"

namespace voro::scheduling {

// 10:00 local on the first Monday-to-Friday day after today (today as `offset_minutes`, the offset of `now`, makes
// it). The offset written is that day's own in the zone of `offset_at` (a Monday after the clocks changed over the
// weekend is not booked an hour off), else `offset_minutes`; it is not clamped.
std::string default_outbound_meeting_start_iso(std::int32_t offset_minutes,
                                               std::chrono::system_clock::time_point now,
                                               const UtcOffsetAt& offset_at = {});

}  // namespace voro::scheduling
