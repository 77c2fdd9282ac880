#pragma once
// Moves a guide target onto the control it most likely means: the frontmost window's interactive elements are
// listed by a desktop script, and the element both near the guessed point and best matching the target's label
// wins. Without a list, or without an element close and alike enough, the target stays as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notch/guide_display.h"
#include "platform/displays.h"
#include "platform/script_runner.h"
#include "protocol/completion.h"

namespace voro::notch {

// One interactive element of the frontmost window; its centre in physical pixels.
struct SnapCandidate {
  std::string title;
  std::string role;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct SnapPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// How far from the guess an element may lie, in physical pixels, and the score it must reach.
inline constexpr double kSnapRadius = 120.0;
inline constexpr double kSnapThreshold = 0.35;

// The element list as the script prints it: one "x<TAB>y<TAB>title<TAB>role" line per element, centres in points
// (scaled by `point_scale` to pixels). Lines without two numbers, or with neither title nor role, are skipped.
std::vector<SnapCandidate> parse_snap_candidates(std::string_view output, double point_scale);

// The candidate's score against the label at the guessed point; none beyond the radius.
std::optional<double> snap_score(const SnapCandidate& candidate, std::string_view label, SnapPoint guess);

// The target moved to the centre of the best element, as fractions of `bounds` within [0, 1]; the label is kept.
protocol::GuideTarget snap_guide_target(platform::Displays& displays, platform::ScriptRunner& scripts,
                                        const CaptureBounds& bounds, const protocol::GuideTarget& target);

}  // namespace voro::notch
