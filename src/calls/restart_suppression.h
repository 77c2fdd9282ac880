#pragma once
// Keeping a just-ended call from starting again on its own lingering evidence.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "calls/call_platform.h"
#include "calls/call_state.h"

namespace voro::calls {

// The meeting evidence of one poll.
struct MeetingSignal {
  CallPlatform platform = CallPlatform::Other;
  std::optional<std::string> meeting_url;
  std::optional<std::string> window_title;
};

// A meeting link reduced for comparison: trimmed, without fragment, query and trailing slashes, ASCII
// lower-cased.
std::string normalize_meeting_url(std::string_view url);

// Whether a start with this evidence must wait: always within the hold after an end unless the signal names a
// different meeting link; afterwards while the ended call's platform is still in evidence (as the signal's
// platform or as the conferencing program), unless both links are known and differ.
bool should_suppress_restart(std::chrono::steady_clock::time_point now, const CallState& suppression,
                             const std::optional<MeetingSignal>& signal, std::optional<CallPlatform> conf);

}  // namespace voro::calls
