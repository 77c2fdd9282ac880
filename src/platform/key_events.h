#pragma once
// The two editing shortcuts pasted text needs, posted to the focused application as if typed: paste (Ctrl+V on
// Linux) and undo (Ctrl+Z). Safe to call from any thread.

#include <cstdint>
#include <string>

#include "base/result.h"

namespace voro::platform {

enum class EditShortcut : std::uint8_t { Paste, Undo };

class KeyEvents {
 public:
  virtual ~KeyEvents() = default;
  // Key down, then key up. The error says which step failed ("could not create key-down event").
  virtual Result<void, std::string> post(EditShortcut shortcut) = 0;
};

// A process without a desktop to type into.
class NoKeyEvents final : public KeyEvents {
 public:
  Result<void, std::string> post(EditShortcut) override { return err(std::string("no keyboard on this desktop")); }
};

}  // namespace voro::platform
