#pragma once
// Which part of the screen, in physical pixels, the guide's normalized targets refer to: the main display, or the
// display under the frontmost window when that is another one. The screenshots of ask read the main display's
// rectangle too. All rectangles share the shell's window space: top-left origin, y downwards, physical pixels.
//
//   auto bounds = notch::main_display_bounds(displays);                   // none: the display cannot be read
//   auto mapped = notch::guide_mapping_bounds(displays, scripts);         // the main rectangle as fallback

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/displays.h"
#include "platform/script_runner.h"

namespace voro::notch {

struct CaptureBounds {
  std::int32_t origin_x = 0;
  std::int32_t origin_y = 0;
  std::uint32_t width = 1;   // at least 1
  std::uint32_t height = 1;  // at least 1
  friend constexpr bool operator==(const CaptureBounds&, const CaptureBounds&) = default;
};

// "x,y wxh", for log fields; "none" when absent.
std::string describe(const std::optional<CaptureBounds>& bounds);

// The display's rectangle in physical pixels: none when a pixel size is 2^31 or more, its points are not positive,
// or its place does not fit the pixel range. A pixel size of 0 counts as 1.
std::optional<CaptureBounds> display_rectangle(const platform::DisplayGeometry& display);
std::optional<CaptureBounds> main_display_bounds(platform::Displays& displays);
// The main rectangle, or that of the display holding the centre of the frontmost window when it differs (which is
// logged). Whatever the window query cannot answer falls back to the main rectangle.
std::optional<CaptureBounds> guide_mapping_bounds(platform::Displays& displays, platform::ScriptRunner& scripts);

// The program the desktop scripts run with, and how long one may run before it is stopped.
inline constexpr std::string_view kScriptProgram = "osascript";
inline constexpr std::chrono::seconds kScriptLimit{30};

// A decimal number as the desktop scripts print them ("12", "-3.5", "1e3"); none for anything else, including
// surrounding white space and values that are not finite.
std::optional<double> parse_decimal(std::string_view text);
// Nearest integer, halves away from zero; none outside the 32-bit range.
std::optional<std::int32_t> round_to_i32(double value);

}  // namespace voro::notch
