#pragma once
// Putting text or a file into the focused field of the frontmost application the way a user would: the content
// goes onto the clipboard and the key that pastes there is pressed (see paste_key.h). The preserving variants take a
// complete copy of the clipboard first (every item, every type) and put it back 450 ms after the paste, unless
// something else was copied meanwhile. Where the key pastes the primary selection, the clipboard's text is made
// that selection too, and stays it: a selection is the user's for as long as nothing else is selected. Everything
// here blocks the calling thread.
//
//   const actions::InputPorts input{pasteboard, keys, clock};
//   if (auto pasted = actions::paste_preserving_clipboard(input, "Send the deck to Dana."); !pasted) {
//     show(pasted.error().text());                                // "exec: clipboard: ..."
//   }

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "actions/act_error.h"
#include "actions/action_ports.h"
#include "actions/paste_key.h"
#include "base/clock.h"
#include "base/result.h"
#include "platform/desktop_actions.h"
#include "platform/pasteboard.h"

namespace voro::actions {

// The most clipboard data a preserving paste keeps a copy of (64 MiB); a larger clipboard is never touched.
inline constexpr std::uint64_t kClipboardPreserveLimit = 67'108'864;
// How long the focused application gets to read the clipboard after the paste shortcut.
inline constexpr std::chrono::milliseconds kPasteSettle{450};

struct InputPorts {
  platform::Pasteboard& pasteboard;
  platform::KeyStrokes& keys;
  Clock& clock;  // the wait after each paste
  // The key that pastes in the application in front (paste_key_of). Unset: Ctrl+V.
  std::function<PasteKey()> paste_key_in_front{};
};

// A complete copy of the clipboard: every item with the data of each type that could be read.
struct ClipboardSnapshot {
  std::vector<platform::PasteboardItem> items;
};

// Fills the clipboard for a paste; the failure text becomes the paste's error.
using PrepareClipboard = std::function<Result<void, std::string>(platform::Pasteboard&)>;

inline constexpr std::string_view kClipboardTooLarge = "clipboard is too large to preserve for inline paste";
inline constexpr std::string_view kClipboardUnreadable = "clipboard could not be read to preserve it";
inline constexpr std::string_view kNoTextToPaste = "clipboard holds no text this application can paste";

// Exec kClipboardTooLarge past kClipboardPreserveLimit bytes of distinct data in all (the same data under several
// types counts once); Exec kClipboardUnreadable when the content cannot be listed or the data of any listed type
// could not be read.
Result<ClipboardSnapshot, ActError> read_clipboard(platform::Pasteboard& pasteboard);
// Whether a preserving call failed because it could not copy the clipboard first. The clipboard is then untouched,
// and nothing may be written over it: what the user copied could not be given back.
bool clipboard_not_preserved(const ActError& error);
Result<void, ActError> restore_clipboard(platform::Pasteboard& pasteboard, const ClipboardSnapshot& snapshot);
// The text becomes the clipboard's only content.
Result<void, ActError> restore_plain_text(platform::Pasteboard& pasteboard, std::string_view text);
// Where `key` pastes the primary selection, the clipboard's text becomes that selection as well; Exec
// kNoTextToPaste when the clipboard holds no text. Nothing to do for the other keys.
Result<void, ActError> make_pastable_with(platform::Pasteboard& pasteboard, PasteKey key);
// Leaves the text for the user to paste with `key`: the clipboard's only content, and the primary selection too
// where the key pastes that one.
Result<void, ActError> leave_for_paste(platform::Pasteboard& pasteboard, std::string_view text, PasteKey key);
// Presses the key that pastes in the application in front, with what is on the clipboard made pastable by it.
Result<void, ActError> paste_from_clipboard(const InputPorts& input);

// One preserving paste runs at a time in the process: dictation and draft replies may both paste, and a second
// copy taken in the middle of the first paste would keep the first paste's text for good.
Result<void, ActError> paste_preserving_clipboard(const InputPorts& input, std::string_view text);
Result<void, ActError> paste_prepared_preserving_clipboard(const InputPorts& input, const PrepareClipboard& prepare);
// Pastes the file as an attachment.
Result<void, ActError> paste_file(const InputPorts& input, const std::string& path);

// The local actions of those names. `paste` takes an optional string "text" and leaves it on the clipboard;
// `type_text` requires it and keeps the clipboard. Their answers count characters (Unicode scalar values).
Result<std::string, ActError> paste(const InputPorts& input, const nlohmann::json& params);
Result<std::string, ActError> type_text(const InputPorts& input, const nlohmann::json& params);
// Gives the executor those two actions over these ports, which must outlive it.
void bind_typing_actions(ActionPorts& ports, const InputPorts& input);

}  // namespace voro::actions
