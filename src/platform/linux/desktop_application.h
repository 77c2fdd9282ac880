#pragma once
// One running instance per data folder. The first start holds a lock on a file there for its whole run and owns the
// application's name on the session bus; a later start hands its `voro:` deep links (or, without any, a reopen) to
// the running instance and ends. The running instance turns what it receives into run events; deep links on its
// own command line are delivered the same way once the loop runs. When the session bus restarts, the running
// instance owns its name again on the new bus. A later start that cannot reach the running instance (no session
// bus, or one that restarted and whose name the instance has not owned again yet) ends without running: two
// instances would share one data folder. Main thread only.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "platform/desktop_shell.h"

namespace voro::platform::linux_adapter {

// The `voro:` URLs among the program's arguments, in their order. One that is not UTF-8 text is left out, with a
// warning: it could be neither handed on nor read.
std::vector<std::string> deep_links_in(std::span<char* const> args);

class DesktopApplication {
 public:
  enum class Start : std::uint8_t { Primary, Forwarded, AlreadyRunning };

  // `lock`: the file in the data folder whose lock marks the running instance.
  DesktopApplication(std::string_view identifier, std::filesystem::path lock);
  ~DesktopApplication();
  DesktopApplication(const DesktopApplication&) = delete;
  DesktopApplication& operator=(const DesktopApplication&) = delete;

  // Takes the lock and owns the name on the session bus; when another instance runs, passes it `deep_links` (or a
  // reopen), or says that it runs where it cannot be reached.
  Start start(const std::vector<std::string>& deep_links);

  // Runs the GTK main loop until quit() or SIGINT/SIGTERM, which are taken from the application's construction on
  // (one that came before returns at once). `deep_links` of this start are delivered first.
  void run(RunEventHandler on_event, std::vector<std::string> deep_links);
  static void quit();

 private:
  struct Impl;
  Impl* impl_;
  std::filesystem::path lock_path_;
  std::optional<FileDescriptor> lock_;
};

}  // namespace voro::platform::linux_adapter
