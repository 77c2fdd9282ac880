#pragma once
// Global shortcuts through key grabs on the X11 root window: a registered combination reaches its handler on
// press and on release, whatever window has the focus, with Caps Lock and Num Lock ignored and the keyboard's
// auto-repeat folded into one press. Outside an X11 session registration fails with a clear text. Main thread only.

#include <memory>

#include "platform/desktop_shell.h"

namespace voro::platform::linux_adapter {

class X11Shortcuts final : public GlobalShortcuts {
 public:
  X11Shortcuts();
  ~X11Shortcuts() override;
  X11Shortcuts(const X11Shortcuts&) = delete;
  X11Shortcuts& operator=(const X11Shortcuts&) = delete;

  Result<void, std::string> register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) override;
  void unregister(const Shortcut& shortcut) override;
  bool is_registered(const Shortcut& shortcut) const override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace voro::platform::linux_adapter
