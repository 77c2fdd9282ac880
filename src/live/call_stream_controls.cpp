#include "live/call_stream_controls.h"

#include <nlohmann/json.hpp>

#include "protocol/json/record.h"

namespace voro::live {
namespace {

// nlohmann's objects keep their keys in byte order, which is the alphabetical order the service expects.
std::string compact(const nlohmann::json& object) { return protocol::json::to_text(object); }

}  // namespace

std::string ping_control() { return compact({{"type", "ping"}}); }

std::string stop_control() { return compact({{"type", "stop"}}); }

std::string audio_config_control(std::uint32_t sample_rate, const std::optional<std::string>& voice_focus) {
  return compact({{"type", "audio_config"},
                  {"source", "rep"},
                  {"sample_rate", sample_rate},
                  {"voice_focus", voice_focus ? nlohmann::json(*voice_focus) : nlohmann::json(nullptr)}});
}

std::string call_processing_control(bool enabled) { return compact({{"type", "call_processing"}, {"enabled", enabled}}); }

std::string signal_delivery_control(bool enabled) { return compact({{"type", "signal_delivery"}, {"enabled", enabled}}); }

std::string signal_feedback_control(const std::string& signal_id, const std::string& outcome) {
  return compact({{"type", "signal_feedback"}, {"signal_id", signal_id}, {"outcome", outcome}});
}

std::string customer_capture_unavailable_control(const Uuid& request_id) {
  return compact({{"type", "capture_unavailable"}, {"source", "customer"}, {"request_id", uuid_text(request_id)}});
}

std::string audio_activity_control(const AudioActivityEvent& event) {
  return compact({{"type", "audio_activity"}, {"source", event.source}, {"active", event.active}, {"at_ms", event.at_ms}});
}

}  // namespace voro::live
