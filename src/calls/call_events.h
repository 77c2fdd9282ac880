#pragma once
// The two events of call detection and their payloads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "calls/call_platform.h"

namespace voro::calls {

inline constexpr std::string_view kCallStartedEvent = "voro://call-started";
inline constexpr std::string_view kCallEndedEvent = "voro://call-ended";

// The payload of a call start; also the snapshot of the running call that commands answer.
struct CallStartedEvent {
  CallPlatform platform = CallPlatform::Other;
  std::optional<std::string> meeting_url;
  std::optional<std::string> window_title;
  std::string detector_session_id;
  std::int64_t started_at_ms = 0;
  bool manual = false;

  bool operator==(const CallStartedEvent&) const = default;
};

nlohmann::json to_json(const CallStartedEvent& event);
// The payload of a call end: the ended call's session id, or null.
nlohmann::json call_ended_payload(const std::optional<std::string>& detector_session_id);

}  // namespace voro::calls
