#pragma once
// What the local actions of a confirmed plan do on the user's desktop besides pasting: key presses, opening an
// application, clicking a control of another application, showing a notification. Each is a small port with a fake
// for tests and a Linux adapter; every call blocks until the desktop has taken it.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"

namespace voro::platform {

enum class ArrowKey : std::uint8_t { kUp, kDown, kLeft, kRight };
// Keys that type nothing besides the arrows: Insert is the paste of terminals that paste only the primary
// selection (with Shift).
enum class EditingKey : std::uint8_t { kInsert };

// The key that types a character (a Unicode scalar value), an arrow key or an editing key.
using Key = std::variant<char32_t, ArrowKey, EditingKey>;

struct KeyModifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool operator==(const KeyModifiers&) const = default;
};

struct KeyFailure {
  enum class Kind : std::uint8_t { kNoKey, kFailed };
  Kind kind = Kind::kFailed;
  std::string message;  // for kFailed, the reason shown to the user ("could not create key-down event")
};

class KeyStrokes {
 public:
  virtual ~KeyStrokes() = default;
  // Presses and releases the key with the modifiers held around it. kNoKey: the keyboard has no key for it.
  virtual Result<void, KeyFailure> press(Key key, KeyModifiers modifiers) = 0;
};

class Applications {
 public:
  virtual ~Applications() = default;
  // Brings a running application whose name or identifier equals `name` (ASCII letters compared without case) to
  // the front, else starts the installed application of that name. False when there is neither; the error text
  // when one was found but could not be brought up.
  virtual Result<bool, std::string> open(std::string_view name) = 0;
};

// The kinds of control a click can look for.
enum class ElementKind : std::uint8_t {
  kLink, kCheckBox, kMenuItem, kTextField, kStaticText, kRadioButton, kPopUpButton, kButton
};

class UiElements {
 public:
  virtual ~UiElements() = default;
  // Raises the active window of the application named `app` and performs the first action of its first control
  // of that kind whose name equals `name`. False when there is no such application or control.
  virtual Result<bool, std::string> click(std::string_view app, ElementKind kind, std::string_view name) = 0;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Best effort: a desktop without a notification service shows nothing.
  virtual void notify(std::string_view title, std::string_view message) = 0;
};

}  // namespace voro::platform
