#pragma once
// When an invite is sent without a time, the meeting is put at 10:00 on the user's next working day.

#include <chrono>
#include <cstdint>
#include <string>

namespace voro::scheduling {

// 10:00 local on the first Monday-to-Friday day after today, in the offset as given (not clamped).
std::string default_outbound_meeting_start_iso(std::int32_t offset_minutes,
                                               std::chrono::system_clock::time_point now);

}  // namespace voro::scheduling
