#pragma once
// Which key pastes in a program, and where a text must be for that key to paste it. Every paste of ours (a
// dictation's, a draft reply's, a plan's paste and typing steps) and every key a pill names for a text left to
// paste come from here, so what the user is told is what we press.
//
//   const PasteKey key = paste_key_of("xterm", "XTerm", true);  // PasteKey::kShiftInsert
//   paste_key_name(key);                                         // "shift_insert"

#include <string>
#include <string_view>
#include <vector>

namespace voro::actions {

enum class PasteKey {
  kCtrlV,
  kCtrlShiftV,   // terminals, where Ctrl+V is a key of the program running in them
  kShiftInsert,  // terminals whose keys paste only the primary selection: none of their keys pastes the clipboard
};

// A terminal by its program's name (binary or window class, either case) or by its desktop entry's
// "TerminalEmulator" category, whatever its window shows.
bool is_terminal_program(std::string_view bundle_id, std::string_view app_name,
                         const std::vector<std::string>& categories = {});
// The key that pastes in the program: Ctrl+V; in a terminal (`terminal`: known as one by its program or by its
// name) Ctrl+Shift+V, or Shift+Insert in one whose keys paste only the primary selection.
PasteKey paste_key_of(std::string_view bundle_id, std::string_view app_name, bool terminal);
// "ctrl_v", "ctrl_shift_v" or "shift_insert": the web interface names the key by these.
std::string_view paste_key_name(PasteKey key);
// "Ctrl+V", "Ctrl+Shift+V" or "Shift+Insert", as errors name the key.
std::string_view paste_key_label(PasteKey key);
// Whether the key pastes the primary selection, which must then hold the text as the clipboard does.
bool pastes_primary(PasteKey key);

}  // namespace voro::actions
