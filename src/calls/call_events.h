#pragma once
// The two events of call detection and their payloads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "calls/call_platform.h"
#include "protocol/json/descriptor.h"

namespace voro::calls {

inline constexpr std::string_view kCallStartedEvent = "voro://call-started";
inline constexpr std::string_view kCallEndedEvent = "voro://call-ended";

// The payload of a call start; also the snapshot of the running call that commands answer. Written by the record
// kit, in this order, with null for a link or title it lacks.
struct CallStartedEvent {
  CallPlatform platform = CallPlatform::Other;
  std::optional<std::string> meeting_url;
  std::optional<std::string> window_title;
  std::string detector_session_id;
  std::int64_t started_at_ms = 0;
  bool manual = false;

  bool operator==(const CallStartedEvent&) const = default;
};

// A platform is written as its wire name.
const protocol::json::EnumDesc& describe(protocol::json::Tag<CallPlatform>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<CallStartedEvent>);

// The payload of a call end: the ended call's session id, or null.
nlohmann::json call_ended_payload(const std::optional<std::string>& detector_session_id);

}  // namespace voro::calls
