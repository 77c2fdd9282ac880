#include "calls/call_events.h"

#include <vector>

#include "protocol/json/record.h"

namespace voro::calls {

namespace json = protocol::json;

const json::EnumDesc& describe(json::Tag<CallPlatform>) {
  static const json::EnumDesc desc{[] {
    std::vector<std::string_view> wire_names;
    for (const auto& names : kCallPlatforms) wire_names.push_back(names.wire);
    return wire_names;
  }()};
  return desc;
}

const json::RecordDesc& describe(json::Tag<CallStartedEvent>) {
  static const json::RecordDesc desc = json::record<CallStartedEvent>("CallStartedEvent", {
      json::required<&CallStartedEvent::platform>("platform"),
      json::optional<&CallStartedEvent::meeting_url>("meeting_url").null_when_none(),
      json::optional<&CallStartedEvent::window_title>("window_title").null_when_none(),
      json::required<&CallStartedEvent::detector_session_id>("detector_session_id"),
      json::required<&CallStartedEvent::started_at_ms>("started_at_ms"),
      json::required<&CallStartedEvent::manual>("manual"),
  });
  return desc;
}

nlohmann::json call_ended_payload(const std::optional<std::string>& detector_session_id) {
  return {{"detector_session_id",
           detector_session_id ? nlohmann::json(*detector_session_id) : nlohmann::json(nullptr)}};
}

}  // namespace voro::calls
