#pragma once
// The element that has keyboard focus in the frontmost application, read through the desktop's accessibility
// interface. Whether the process may read it at all is AccessibilityPort's question; an adapter that may not
// simply finds nothing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/build_time_scale.h"

namespace voro::platform {

// What one read of the focused element yields. Texts are empty when the desktop does not provide them.
struct FocusFields {
  std::string bundle_id{};     // of the frontmost application
  std::string app_name{};      // of the frontmost application
  std::string window_title{};  // of the application's focused window
  std::string role{};
  std::string subrole{};
  std::string identifier{};  // never empty for an element that was read: a stable stand-in when it has no name
  std::string value{};
  std::string selected_text{};
  bool enabled = true;          // true unless the element says it is disabled
  bool value_settable = false;  // whether its value accepts a new text
  // Where a paste would put its text, in characters from the start: the selection's start, else the caret. None
  // when the element does not say.
  std::optional<std::int32_t> insertion_offset{};
};

// What became of an edit of the focused element's text.
enum class TextEdit : std::uint8_t {
  Done,         // the element held the text there and now holds the replacement instead
  NotThere,     // it does not hold that text at that place: the user edited it, or another element has focus
  NotEditable,  // it offers no way to edit its text, or the edit did not take
};

// The longest a read waits for the desktop's answer; a desktop that has not answered by then counts as unanswered.
// A slower build's accessibility helper answers its first read (the one that starts it) as much later.
inline const std::chrono::milliseconds kFocusReadLimit = stretched_for_build(std::chrono::milliseconds{1000});

class FocusedElement {
 public:
  virtual ~FocusedElement() = default;
  // None when no application is in front or its focused element cannot be read, or when the desktop did not
  // answer within kFocusReadLimit. Safe to call from any thread.
  std::optional<FocusFields> read() { return read_within(kFocusReadLimit); }
  // The same, waiting at most `limit` for the desktop's answer: a caller with less time left than a whole read's
  // limit spends only what it has.
  virtual std::optional<FocusFields> read_within(std::chrono::milliseconds limit) = 0;
  // Replaces `text`, found at character `offset` of the focused element's text, with `replacement` (which may be
  // empty), and puts the caret after it: through the element's own editing, which every editable element offers,
  // where an undo key works only in some. Checks first that the element holds exactly `text` there, and afterwards
  // that the edit took. Safe to call from any thread.
  virtual TextEdit replace_text(std::int32_t offset, std::string_view text, std::string_view replacement) = 0;
  // Whether the connection to the desktop's accessibility interface was lost with the last question (what reads
  // for us ended, or lost the bus): nothing was read. A new connection is made at the next question.
  virtual bool lost() = 0;
  // Whether the desktop's accessibility interface left the last question unanswered: until it answers one again,
  // asking it more only waits out more limits.
  virtual bool unanswered() = 0;
};

// A desktop whose focused element cannot be read.
class NoFocusedElement final : public FocusedElement {
 public:
  std::optional<FocusFields> read_within(std::chrono::milliseconds) override { return std::nullopt; }
  TextEdit replace_text(std::int32_t, std::string_view, std::string_view) override { return TextEdit::NotEditable; }
  bool lost() override { return false; }
  bool unanswered() override { return false; }
};

}  // namespace voro::platform
