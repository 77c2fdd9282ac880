#pragma once
// What a page sends and where it goes: the message is read, checked against the access list for the page's
// origin, frame and window, then run by the shell's plug-ins or handed to the program's command handler.
// Main thread only; the resolver may answer later and from any thread.

#include <string>
#include <string_view>

#include "platform/desktop/shell_plugins.h"
#include "platform/desktop_shell.h"
#include "webapp/command_permissions.h"

namespace voro::platform::desktop {

struct PageSender {
  std::string_view origin;          // of the window's top-level page
  std::string_view expected_token;  // the token only the top-level page's bridge carries
  std::string_view window_label;
};

class IpcRouter {
 public:
  IpcRouter(const webapp::CommandPermissions& permissions, ShellPlugins& plugins, CommandHandler commands)
      : permissions_(permissions), plugins_(plugins), commands_(std::move(commands)) {}

  // `message` is the bridge's stamp, the command and its arguments, each on a line of its own; only a message
  // stamped with the window's token and the window's own origin speaks for the window's top-level page.
  void route(const PageSender& sender, std::string_view message, IpcResolver resolve);

 private:
  const webapp::CommandPermissions& permissions_;
  ShellPlugins& plugins_;
  CommandHandler commands_;
};

// The text the bridge's promise receives, {"ok":true,"value":...} or {"ok":false,"error":...}, written in one go.
std::string reply_text(const IpcReply& reply);

}  // namespace voro::platform::desktop
