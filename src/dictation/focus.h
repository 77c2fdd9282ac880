#pragma once
// What the element with keyboard focus in the frontmost application is: which application (name, identifier, a
// coarse kind, an icon), whether dictated text may be pasted there, and what text it holds. Nothing here fails:
// whatever cannot be read is an empty or absent value. Whether the process may read other applications at all
// is the callers' question.
//
//   FocusProbe probe(workspace, focused_element, on_main_thread);
//   const DictationFocusTarget target = probe.probe_dictation_target();   // from any thread
//   const DictationFocusTarget identity = probe.frontmost_app_identity();  // cheap: no accessibility read

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "actions/paste_key.h"
#include "platform/focused_element.h"
#include "platform/workspace.h"

namespace voro::dictation {

// Field texts are cut to this many characters (Unicode scalar values) when they are read.
inline constexpr std::size_t kFieldTextLimit = 16'000;
// Icons whose PNG is larger are not shown.
inline constexpr std::size_t kIconPngLimit = 131'072;
inline constexpr std::size_t kIconCacheLimit = 64;

// The probed paste target. Only the first five fields go to the web interface.
struct DictationFocusTarget {
  bool can_paste = false;
  std::string app_name{};
  std::string bundle_id{};
  std::string app_kind = "generic";
  std::optional<std::string> app_icon_data_url{};
  std::string focus_signature{};  // 64 lower-case hexadecimal digits, or empty when the field was not read
  std::optional<std::string> selected_text{};
  std::optional<std::int32_t> insertion_offset{};  // where a paste goes in a field that may be pasted into

  bool operator==(const DictationFocusTarget&) const = default;
};

// {"canPaste", "appName", "bundleId", "appKind", "appIconDataUrl" (left out when absent)}.
nlohmann::ordered_json to_json(const DictationFocusTarget& target);

// What draft replies need to know about the focused field.
struct FocusedFieldProbe {
  std::optional<std::string> field_text;  // the field's text, when non-empty and the field may be probed
  bool use_notch = true;                  // a reply must be shown in the notch instead of pasted inline
  std::string focus_signature{};          // of the field read; empty when none was read
};

// "gmail", "slack", "linkedin", "notion", "outlook", "mail", "editor", "terminal", "browser" or "generic", by the
// first rule that matches the identifier, name and window title together (so a browser showing Gmail is "gmail").
// A terminal known by its program's name ("xterm", "kitty", ...) or, for the application in front, by its desktop
// entry's "TerminalEmulator" category is "terminal" whatever its title says.
std::string dictation_app_kind(const platform::FocusFields& fields);
// The key that pastes in the target's application, by its kind and program (actions::paste_key_of).
actions::PasteKey dictation_paste_key(const DictationFocusTarget& target);
bool is_password_field(const platform::FocusFields& fields);
bool is_native_text_field(std::string_view role);
bool is_voro_app(const platform::FocusFields& fields);
// SHA-256 over the identifier, window title, role, subrole and element identifier (each as its length in bytes,
// 64-bit big-endian, then its bytes): typing keeps it, moving to another field, window or application changes it.
// Empty when the element has no identifier.
std::string focus_signature(const platform::FocusFields& fields);
// The first `limit` Unicode scalar values of `text`; invalid bytes become U+FFFD.
std::string first_characters(std::string_view text, std::size_t limit);

class FocusProbe {
 public:
  // `on_main_thread` answers whether the caller runs on the thread of the event loop, the only one that draws
  // icons.
  FocusProbe(platform::Workspace& workspace, platform::FocusedElement& focused, std::function<bool()> on_main_thread);

  // The focused element's fields with their texts cut to kFieldTextLimit; none when nothing could be read within
  // `limit`.
  std::optional<platform::FocusFields> read_focused_fields(
      std::chrono::milliseconds limit = platform::kFocusReadLimit);
  // The full probe behind a dictation's paste target; never carries an icon.
  DictationFocusTarget probe_dictation_target(std::chrono::milliseconds limit = platform::kFocusReadLimit);
  // The frontmost application alone, with its icon when one is cached or this is the main thread.
  DictationFocusTarget frontmost_app_identity();
  std::optional<std::string> foreground_app_icon_data_url(const platform::RunningApplication& application);
  // The key that pastes in the frontmost application (Ctrl+V when none is in front): every paste of ours presses
  // this one.
  actions::PasteKey frontmost_paste_key();
  FocusedFieldProbe probe_focused_field();
  bool activate(const std::string& bundle_id) { return workspace_.activate(bundle_id); }
  platform::TextEdit replace_text(std::int32_t offset, std::string_view text, std::string_view replacement) {
    return focused_.replace_text(offset, text, replacement);
  }
  bool accessibility_lost() { return focused_.lost(); }
  bool accessibility_unanswered() { return focused_.unanswered(); }

 private:
  platform::Workspace& workspace_;
  platform::FocusedElement& focused_;
  std::function<bool()> on_main_thread_;
  std::mutex icons_mutex_;
  // By trimmed identifier; an absent icon is remembered too. Emptied whole when full.
  std::map<std::string, std::optional<std::string>> icons_;
};

}  // namespace voro::dictation
