#include "calls/call_events.h"

namespace voro::calls {
namespace {

nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json to_json(const CallStartedEvent& event) {
  return {
      {"platform", wire_name(event.platform)},
      {"meeting_url", optional_text(event.meeting_url)},
      {"window_title", optional_text(event.window_title)},
      {"detector_session_id", event.detector_session_id},
      {"started_at_ms", event.started_at_ms},
      {"manual", event.manual},
  };
}

nlohmann::json call_ended_payload(const std::optional<std::string>& detector_session_id) {
  return {{"detector_session_id", optional_text(detector_session_id)}};
}

}  // namespace voro::calls
