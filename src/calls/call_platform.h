#pragma once
// The conferencing platform of a call, with the name the web interface uses and the one log records show.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace voro::calls {

enum class CallPlatform : std::uint8_t { Zoom, Meet, Teams, Facetime, Phone, Demo, Other };

struct CallPlatformNames {
  CallPlatform platform;
  std::string_view wire;     // events, command answers, the web interface
  std::string_view variant;  // log records
};

inline constexpr std::array<CallPlatformNames, 7> kCallPlatforms{{
    {CallPlatform::Zoom, "zoom", "Zoom"},
    {CallPlatform::Meet, "meet", "Meet"},
    {CallPlatform::Teams, "teams", "Teams"},
    {CallPlatform::Facetime, "facetime", "Facetime"},
    {CallPlatform::Phone, "phone", "Phone"},
    {CallPlatform::Demo, "demo", "Demo"},
    {CallPlatform::Other, "other", "Other"},
}};

constexpr std::string_view wire_name(CallPlatform platform) {
  return kCallPlatforms[static_cast<std::size_t>(platform)].wire;
}
constexpr std::string_view variant_name(CallPlatform platform) {
  return kCallPlatforms[static_cast<std::size_t>(platform)].variant;
}

// The platforms whose calls run in a browser or a client that may briefly let go of the microphone.
constexpr bool is_web_meeting_platform(CallPlatform platform) {
  return platform == CallPlatform::Zoom || platform == CallPlatform::Meet || platform == CallPlatform::Teams;
}

}  // namespace voro::calls
