#pragma once
// The text messages the client sends on the live call's WebSocket: compact JSON objects with their keys in
// alphabetical order, each with a "type". The service reads these texts as they stand.

#include <cstdint>
#include <optional>
#include <string>

#include "base/uuid.h"
#include "live/call_stream_events.h"

namespace voro::live {

std::string ping_control();
std::string stop_control();
// The rep lane's rate and Voice Focus profile ("far-field", "near-field" or none).
std::string audio_config_control(std::uint32_t sample_rate, const std::optional<std::string>& voice_focus);
std::string call_processing_control(bool enabled);
std::string signal_delivery_control(bool enabled);
std::string signal_feedback_control(const std::string& signal_id, const std::string& outcome);
std::string customer_capture_unavailable_control(const Uuid& request_id);
std::string audio_activity_control(const AudioActivityEvent& event);

}  // namespace voro::live
