#include "actions/paste_key.h"

#include <algorithm>
#include <span>
#include <string>

#include "base/text.h"

namespace voro::actions {
namespace {

// Terminals by their programs' names (binary or window class, lower-cased), for those whose names do not say
// "terminal": there the paste is Ctrl+Shift+V.
constexpr std::string_view kTerminalPrograms[] = {
    "konsole", "yakuake", "kitty", "alacritty", "wezterm", "wezterm-gui", "foot", "footclient", "st", "st-256color",
    "tilix", "terminator", "sakura", "guake", "tilda", "terminology", "kgx", "ptyxis", "ghostty", "contour",
    "roxterm", "termite", "zutty", "cool-retro-term", "tabby", "hyper", "stterm", "rio", "lilyterm", "termit",
    "extraterm"};

// Terminals whose keys paste only the primary selection (Shift+Insert, or a middle click): no key of theirs
// pastes the clipboard by default.
constexpr std::string_view kPrimaryPastingTerminals[] = {
    "xterm", "uxterm", "lxterm", "koi8rxterm", "rxvt", "rxvt-unicode", "urxvt", "urxvtc", "urxvt-256color",
    "aterm", "eterm", "mrxvt", "mlterm", "kterm"};

bool names_program(std::span<const std::string_view> programs, std::string_view bundle_id,
                   std::string_view app_name) {
  const std::string binary = ascii_lower(bundle_id);
  const std::string name = ascii_lower(app_name);
  return std::ranges::any_of(programs, [&](std::string_view program) { return binary == program || name == program; });
}

struct KeyNames {
  PasteKey key;
  std::string_view name;
  std::string_view label;
};

constexpr KeyNames kKeyNames[] = {{PasteKey::kCtrlV, "ctrl_v", "Ctrl+V"},
                                  {PasteKey::kCtrlShiftV, "ctrl_shift_v", "Ctrl+Shift+V"},
                                  {PasteKey::kShiftInsert, "shift_insert", "Shift+Insert"}};

const KeyNames& names_of(PasteKey key) {
  return *std::ranges::find(kKeyNames, key, &KeyNames::key);
}

}  // namespace

bool is_terminal_program(std::string_view bundle_id, std::string_view app_name,
                         const std::vector<std::string>& categories) {
  if (std::ranges::find(categories, "TerminalEmulator") != categories.end()) return true;
  return names_program(kTerminalPrograms, bundle_id, app_name) ||
         names_program(kPrimaryPastingTerminals, bundle_id, app_name);
}

PasteKey paste_key_of(std::string_view bundle_id, std::string_view app_name, bool terminal) {
  if (!terminal) return PasteKey::kCtrlV;
  return names_program(kPrimaryPastingTerminals, bundle_id, app_name) ? PasteKey::kShiftInsert
                                                                      : PasteKey::kCtrlShiftV;
}

std::string_view paste_key_name(PasteKey key) { return names_of(key).name; }

std::string_view paste_key_label(PasteKey key) { return names_of(key).label; }

bool pastes_primary(PasteKey key) { return key == PasteKey::kShiftInsert; }

}  // namespace voro::actions
