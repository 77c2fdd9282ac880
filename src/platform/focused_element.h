#pragma once
// The element that has keyboard focus in the frontmost application, read through the desktop's accessibility
// interface. Whether the process may read it at all is AccessibilityPort's question; an adapter that may not
// simply finds nothing.

#include <optional>
#include <string>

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
};

class FocusedElement {
 public:
  virtual ~FocusedElement() = default;
  // None when no application is in front or its focused element cannot be read. Safe to call from any thread.
  virtual std::optional<FocusFields> read() = 0;
};

// A desktop whose focused element cannot be read.
class NoFocusedElement final : public FocusedElement {
 public:
  std::optional<FocusFields> read() override { return std::nullopt; }
};

}  // namespace voro::platform
