#pragma once
// The shell's own plug-in commands that the pages call ("plugin:window|hide", "plugin:event|listen", ...), run on
// the main thread for the window whose page sent them. Window commands always act on that window. The permission
// check has already let the command through; a granted command this shell does not offer answers
// "Command <name> not found", as an unknown program command does.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "platform/desktop/event_hub.h"
#include "platform/desktop_shell.h"
#include "webapp/package_info.h"

namespace voro::platform::desktop {

inline constexpr std::string_view kPluginPrefix = "plugin:";

using UrlOpener = std::function<Result<void, std::string>(std::string_view url)>;

class ShellPlugins {
 public:
  ShellPlugins(DesktopWindows& windows, EventHub& events, UrlOpener open_url, const webapp::PackageInfo& package)
      : windows_(windows), events_(events), open_url_(std::move(open_url)), package_(package) {}

  IpcReply run(std::string_view command, const nlohmann::json& args, std::string_view window_label);

 private:
  DesktopWindows& windows_;
  EventHub& events_;
  UrlOpener open_url_;
  const webapp::PackageInfo& package_;
};

std::string command_not_found(std::string_view command);

}  // namespace voro::platform::desktop
