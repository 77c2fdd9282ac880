#pragma once
// One running instance per user session. The first start owns the application's name on the session bus; a later
// start hands its `voro:` deep links (or, without any, a reopen) to the running instance and ends. The running
// instance turns what it receives into run events; deep links on its own command line are delivered the same
// way once the loop runs. Without a session bus every start runs on its own. Main thread only.

#include <span>
#include <string>
#include <vector>

#include "platform/desktop_shell.h"

namespace voro::platform::linux_adapter {

// The `voro:` URLs among the program's arguments, in their order.
std::vector<std::string> deep_links_in(std::span<char* const> args);

class DesktopApplication {
 public:
  enum class Start : std::uint8_t { Primary, Forwarded };

  explicit DesktopApplication(std::string_view identifier);
  ~DesktopApplication();
  DesktopApplication(const DesktopApplication&) = delete;
  DesktopApplication& operator=(const DesktopApplication&) = delete;

  // Registers on the session bus; when another instance runs, passes it `deep_links` (or a reopen).
  Start start(const std::vector<std::string>& deep_links);

  // Runs the GTK main loop until quit() or SIGINT/SIGTERM. `deep_links` of this start are delivered first.
  void run(RunEventHandler on_event, std::vector<std::string> deep_links);
  static void quit();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace voro::platform::linux_adapter
