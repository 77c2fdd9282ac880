#include "notch/guide_snap.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/text.h"
#include "base/unicode_text.h"

namespace voro::notch {
namespace {

constexpr std::string_view kGuideSnapLogTarget = "voro_desktop_lib::a11y_snap";

// Every interactive element of the frontmost window, depth first, one line each; the empty text on any error.
constexpr std::string_view kElementsScript = R"(
property interactiveRoles : {"button", "link", "menu item", "text field"}
set interactiveRoles to interactiveRoles & {"pop up button", "check box", "radio button"}
set interactiveRoles to interactiveRoles & {"toolbar button"}

on collectElements(anElement, found)
  tell application "System Events"
    try
      set {elementX, elementY} to position of anElement
      set {elementWidth, elementHeight} to size of anElement
      set elementRole to role description of anElement as text
      set elementTitle to ""
      try
        set elementTitle to title of anElement as text
      end try
      if elementTitle is "missing value" then set elementTitle to ""
      if elementRole is in interactiveRoles then
        set centreText to ((elementX + elementWidth / 2) as text) & tab & ((elementY + elementHeight / 2) as text)
        set end of found to centreText & tab & elementTitle & tab & elementRole & linefeed
      end if
    end try
    try
      set children to UI elements of anElement
    on error
      set children to {}
    end try
  end tell
  repeat with child in children
    set found to my collectElements(child, found)
  end repeat
  return found
end collectElements

try
  tell application "System Events"
    set frontProcess to first application process whose frontmost is true
    set frontWindow to front window of frontProcess
  end tell
  set found to my collectElements(frontWindow, {})
  set AppleScript's text item delimiters to ""
  return found as text
on error
  return ""
end try)";

constexpr double kTextWeight = 0.45;
constexpr double kDistanceWeight = 0.55;
constexpr double kEmptyLabelText = 0.09;
constexpr double kRoleMatch = 0.7;
constexpr std::size_t kShortestWord = 3;

std::optional<std::int32_t> to_pixels(std::string_view field, double point_scale) {
  const auto points = parse_decimal(trim(field));
  return points ? round_to_i32(*points * point_scale) : std::nullopt;
}

// 1.0 for containment either way, 0.7 for a role naming the label, else the share of the label's words (three
// bytes or longer) found in the title.
double text_match(std::string_view label, std::string_view title, std::string_view role) {
  if (contains(title, label) || contains(label, title)) return 1.0;
  if (contains(role, label)) return kRoleMatch;
  std::size_t words = 0;
  std::size_t found = 0;
  for (const auto word : split_at(label, is_white_space)) {
    if (word.size() < kShortestWord) continue;
    ++words;
    if (contains(title, word)) ++found;
  }
  return words == 0 ? 0.0 : static_cast<double>(found) / static_cast<double>(words);
}

// Pixels per point of the main display; 1 when it cannot be told.
double point_scale_of(const platform::DisplayGeometry& main) {
  if (!(main.bounds.width > 0) || main.pixels_wide > 0xFFFF'FFFFu) return 1.0;
  return static_cast<double>(main.pixels_wide) / main.bounds.width;
}

float fraction(std::int64_t pixel, std::int32_t origin, std::uint32_t extent) {
  const double share = static_cast<double>(pixel - origin) / std::max<std::uint32_t>(extent, 1);
  return static_cast<float>(std::clamp(share, 0.0, 1.0));
}

std::int64_t guess_along(float normalized, std::uint32_t extent, std::int32_t origin) {
  const double clamped = std::clamp(static_cast<double>(normalized), 0.0, 1.0);
  return std::llround(clamped * extent) + origin;
}

}  // namespace

std::vector<SnapCandidate> parse_snap_candidates(std::string_view output, double point_scale) {
  const std::string text = to_valid_utf8(output);
  std::vector<SnapCandidate> candidates;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view fields[4];
    std::size_t count = 0;
    for (std::string_view left = line; count < 4;) {
      const auto tab = left.find('\t');
      fields[count++] = left.substr(0, tab);
      if (tab == std::string_view::npos) break;
      left.remove_prefix(tab + 1);
    }
    if (count < 2) continue;
    const auto x = to_pixels(fields[0], point_scale);
    const auto y = to_pixels(fields[1], point_scale);
    if (!x || !y) continue;
    const std::string_view title = trim(fields[2]);
    const std::string_view role = trim(fields[3]);
    if (title.empty() && role.empty()) continue;
    candidates.push_back({std::string(title), std::string(role), *x, *y});
  }
  return candidates;
}

std::optional<double> snap_score(const SnapCandidate& candidate, std::string_view label, SnapPoint guess) {
  const double distance = std::hypot(static_cast<double>(candidate.x - guess.x),
                                     static_cast<double>(candidate.y - guess.y));
  if (distance > kSnapRadius) return std::nullopt;
  const std::string lower_label = ascii_lower(label);
  const double text = lower_label.empty()
                          ? kEmptyLabelText
                          : kTextWeight * text_match(lower_label, ascii_lower(candidate.title),
                                                     ascii_lower(candidate.role));
  return kDistanceWeight * (1.0 - std::min(distance / kSnapRadius, 1.0)) + text;
}

protocol::GuideTarget snap_guide_target(platform::Displays& displays, platform::ScriptRunner& scripts,
                                        const CaptureBounds& bounds, const protocol::GuideTarget& target) {
  const SnapPoint guess{guess_along(target.x, bounds.width, bounds.origin_x),
                        guess_along(target.y, bounds.height, bounds.origin_y)};
  const std::string label = target.label.value_or("");
  std::vector<SnapCandidate> candidates;
  const auto ran = scripts.run(kScriptProgram, {"-e", std::string(kElementsScript)}, kScriptLimit);
  const auto main = displays.main_display();
  if (ran && ran.value().exit_status == 0 && main && display_rectangle(*main)) {
    candidates = parse_snap_candidates(ran.value().standard_output, point_scale_of(*main));
  }
  if (candidates.empty()) {
    log::debug(kGuideSnapLogTarget, "guide_snap_miss: no a11y candidates", {{"label", label}});
    return target;
  }
  const SnapCandidate* best = nullptr;
  double best_score = 0;
  for (const auto& candidate : candidates) {
    const auto score = snap_score(candidate, label, guess);
    if (!score || *score < kSnapThreshold) continue;
    // Ties keep the element listed first.
    if (best == nullptr || *score > best_score) {
      best = &candidate;
      best_score = *score;
    }
  }
  if (best == nullptr) {
    log::debug(kGuideSnapLogTarget, "guide_snap_miss: no candidate within radius",
               {{"label", label}, {"guess_x", guess.x}, {"guess_y", guess.y}});
    return target;
  }
  log::info(kGuideSnapLogTarget, "guide_snap_hit",
            {{"score", best_score},
             {"role", best->role},
             {"title", best->title},
             {"guess_x", guess.x},
             {"guess_y", guess.y},
             {"snapped_x", best->x},
             {"snapped_y", best->y}});
  return protocol::GuideTarget{fraction(best->x, bounds.origin_x, bounds.width),
                               fraction(best->y, bounds.origin_y, bounds.height), target.label};
}

}  // namespace voro::notch
