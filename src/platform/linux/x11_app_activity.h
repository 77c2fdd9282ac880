#pragma once
// Application notices from the X server, on a connection and a thread of their own: a change of the root window's
// _NET_ACTIVE_WINDOW is an activation of the new active window's program, and a window new to _NET_CLIENT_LIST
// stands for a launch of its program (X has no launch notice of its own). Programs are named as
// x11_window_identity.h names them. Without a window manager these properties never change and nothing is reported.
//
// The title of the frontmost window, for call detection, is read the same way on another connection.

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_activity.h"
#include "platform/linux/x11_connection.h"

namespace voro::platform::linux_adapter {

// The windows of `current` that `previous` does not hold, in the order of `current`.
std::vector<XWindow> new_client_windows(const std::set<XWindow>& previous, const std::vector<XWindow>& current);

class X11AppActivityWatcher final : public AppActivityWatcher {
 public:
  X11AppActivityWatcher() = default;
  ~X11AppActivityWatcher() override;
  X11AppActivityWatcher(const X11AppActivityWatcher&) = delete;
  X11AppActivityWatcher& operator=(const X11AppActivityWatcher&) = delete;

  // Fails with "cannot open display" without an X server.
  Result<void, std::string> start(std::function<void(const AppNotice&)> on_notice) override;

 private:
  void run(X11Connection x, std::function<void(const AppNotice&)> on_notice);

  int stop_fd_ = -1;  // written once to end the thread
  std::thread thread_;
};

// The frontmost window's title (_NET_WM_NAME as UTF-8, else WM_NAME); none without X or an active window. Safe
// from any thread: reads are serialized on the reader's own connection, opened at the first read.
class X11FrontmostTitle {
 public:
  std::optional<std::string> operator()();

 private:
  std::mutex mutex_;
  std::optional<X11Connection> connection_;
  bool unavailable_ = false;
};

}  // namespace voro::platform::linux_adapter
