#include "notch/notch_tier.h"

#include <array>

namespace voro::notch {

const protocol::json::EnumDesc& describe(protocol::json::Tag<NotchTier>) {
  static const protocol::json::EnumDesc desc =
      protocol::json::enumeration<NotchTier>({"small", "call_idle", "medium", "large"});
  return desc;
}

std::optional<Size> tier_size(NotchTier tier) {
  // Indexed by the tier's value minus one.
  static constexpr std::array<std::uint32_t, 3> kWidths{webapp::kListeningStripSize.width, 660, 720};
  static constexpr std::array<std::uint32_t, 3> kHeights{webapp::kListeningStripSize.height, 400, 580};
  if (tier == NotchTier::kSmall) return std::nullopt;
  const auto index = static_cast<std::size_t>(tier) - 1;
  return Size{kWidths[index], kHeights[index]};
}

}  // namespace voro::notch
