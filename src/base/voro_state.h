#pragma once
// The assistant state shown by the notch and the tray.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace voro {

enum class VoroState : std::uint8_t { Idle, Capturing, Paused, Listening, Thinking, Confirm, Error };

struct VoroStateNames {
  VoroState state;
  std::string_view wire;   // sent to the web interface
  std::string_view label;  // display text
};

inline constexpr std::array<VoroStateNames, 7> kVoroStates{{
    {VoroState::Idle, "idle", "Idle"},
    {VoroState::Capturing, "capturing", "Capturing"},
    {VoroState::Paused, "paused", "Paused"},
    {VoroState::Listening, "listening", "Listening"},
    {VoroState::Thinking, "thinking", "Thinking"},
    {VoroState::Confirm, "confirm_act", "Confirm"},
    {VoroState::Error, "error", "Error"},
}};

constexpr std::string_view wire_name(VoroState state) { return kVoroStates[static_cast<std::size_t>(state)].wire; }
constexpr std::string_view label(VoroState state) { return kVoroStates[static_cast<std::size_t>(state)].label; }

constexpr std::optional<VoroState> voro_state_from_wire(std::string_view wire) {
  for (const auto& entry : kVoroStates) {
    if (entry.wire == wire) return entry.state;
  }
  return std::nullopt;
}

}  // namespace voro
