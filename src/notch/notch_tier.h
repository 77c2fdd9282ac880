#pragma once
// The notch's size tiers: the idle pill and three panel sizes, in logical points.

#include <cstdint>
#include <optional>

#include "protocol/json/record.h"
#include "webapp/window_declarations.h"

namespace voro::notch {

enum class NotchTier : std::uint8_t { kSmall, kCallIdle, kMedium, kLarge };
const protocol::json::EnumDesc& describe(protocol::json::Tag<NotchTier>);

using Size = webapp::LogicalSize;

inline constexpr Size kIdleFallbackSize = webapp::kIdlePillSize;
inline constexpr Size kOnboardingPanelSize{760, 480};
inline constexpr Size kLiveCallWorkspaceSize{520, 580};
inline constexpr Size kWorkspaceSize{720, 580};

// The panel size of a tier; none for `small`, whose size is the idle size.
std::optional<Size> tier_size(NotchTier tier);

}  // namespace voro::notch
