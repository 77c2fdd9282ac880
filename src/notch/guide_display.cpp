#include "notch/guide_display.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "base/text.h"

namespace voro::notch {
namespace {

constexpr std::string_view kGuideDisplayLogTarget = "voro_desktop_lib::display";

constexpr std::uint64_t kPixelLimit = std::uint64_t{1} << 31;

// The front window of the frontmost application as "x,y,width,height" in points, or the empty text.
constexpr std::string_view kFrontWindowScript = R"(tell application "System Events"
  try
    set frontProcess to first application process whose frontmost is true
    tell front window of frontProcess
      set {windowX, windowY} to position
      set {windowWidth, windowHeight} to size
    end tell
    return (windowX as text) & "," & (windowY as text) & "," & (windowWidth as text) & "," & (windowHeight as text)
  on error
    return ""
  end try
end tell)";

struct Point {
  double x = 0;
  double y = 0;
};

// The centre of the front window, in points; none when the script gives no four numbers.
std::optional<Point> front_window_centre(platform::ScriptRunner& scripts) {
  const auto ran = scripts.run(kScriptProgram, {"-e", std::string(kFrontWindowScript)}, kScriptLimit);
  if (!ran || ran.value().exit_status != 0) return std::nullopt;
  const std::string decoded = to_valid_utf8(ran.value().standard_output);
  std::string_view rest = trim(decoded);
  // The first four comma-separated fields; more are ignored.
  std::vector<double> fields;
  while (fields.size() < 4) {
    const auto comma = rest.find(',');
    const auto parsed = parse_decimal(rest.substr(0, comma));
    if (!parsed) return std::nullopt;
    fields.push_back(*parsed);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (fields.size() < 4) return std::nullopt;
  return Point{fields[0] + fields[2] * 0.5, fields[1] + fields[3] * 0.5};
}

bool covers(const platform::DisplayRect& r, Point p) {
  return r.x <= p.x && p.x <= r.x + r.width && r.y <= p.y && p.y <= r.y + r.height;
}

}  // namespace

std::string describe(const std::optional<CaptureBounds>& bounds) {
  if (!bounds) return "none";
  return fmt::format("{},{} {}x{}", bounds->origin_x, bounds->origin_y, bounds->width, bounds->height);
}

std::optional<double> parse_decimal(std::string_view text) {
  // A leading plus is a sign like the minus; from_chars takes only the latter.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int32_t> round_to_i32(double value) {
  const double rounded = std::round(value);
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(rounded);
}

// Positions count from the top-left of the desktop layout, as the shell places windows, so a rectangle lines up
// with the guide and the notch on every display arrangement.
std::optional<CaptureBounds> display_rectangle(const platform::DisplayGeometry& display) {
  if (display.pixels_wide >= kPixelLimit || display.pixels_high >= kPixelLimit) return std::nullopt;
  const auto& bounds = display.bounds;
  if (!(bounds.width > 0) || !(bounds.height > 0)) return std::nullopt;
  const auto width = static_cast<std::uint32_t>(std::max<std::uint64_t>(display.pixels_wide, 1));
  const auto height = static_cast<std::uint32_t>(std::max<std::uint64_t>(display.pixels_high, 1));
  const double scale = width / bounds.width;
  const auto origin_x = round_to_i32(bounds.x * scale);
  const auto origin_y = round_to_i32(bounds.y * scale);
  if (!origin_x || !origin_y) return std::nullopt;
  return CaptureBounds{*origin_x, *origin_y, width, height};
}

std::optional<CaptureBounds> main_display_bounds(platform::Displays& displays) {
  const auto main = displays.main_display();
  return main ? display_rectangle(*main) : std::nullopt;
}

std::optional<CaptureBounds> guide_mapping_bounds(platform::Displays& displays, platform::ScriptRunner& scripts) {
  const auto main = main_display_bounds(displays);
  if (!main) return std::nullopt;
  const auto centre = front_window_centre(scripts);
  if (!centre) return main;
  const auto active = displays.active_displays();
  if (!active) return main;
  for (const auto& display : *active) {
    if (!covers(display.bounds, *centre)) continue;
    const auto screen = display_rectangle(display);
    if (!screen || *screen == *main) return main;
    log::warn(kGuideDisplayLogTarget, "guide using foreground display bounds (differs from main capture)",
              {{"main", describe(main)}, {"screen", describe(screen)}});
    return screen;
  }
  return main;
}

}  // namespace voro::notch
