#pragma once
// The pointer read from the X server on a connection of its own, so that any thread may ask without touching
// the toolkit's connection. Positions are the root window's pixels divided by the desktop's scale factor, so they
// are logical points as the toolkit's monitors and windows are (on X11 the toolkit scales every monitor alike). Waits
// for motion listen on a second connection, so a waiting thread never holds up a read: to the X Input extension's
// raw motion, which a mouse sends, and to the pointer leaving the window it rests in, which a warp (a program that
// places the pointer) causes as well though it sends no raw motion. A pointer placed elsewhere in the window it
// rests in goes unheard until it moves: the notch is a window of its own, which a pointer placed onto it enters.
// Without the extension waits answer at once.

#include <functional>
#include <mutex>
#include <optional>

#include "platform/linux/x11_connection.h"
#include "platform/pointer.h"

struct _XDisplay;

namespace voro::platform::linux_adapter {

class X11Pointer final : public Pointer {
 public:
  // The desktop's scale factor, root-window pixels per logical point, asked at every read from any thread.
  using ScaleFactor = std::function<double()>;
  // Opens the connections named by DISPLAY; without one every read answers none.
  explicit X11Pointer(ScaleFactor scale_factor);
  ~X11Pointer() override;
  X11Pointer(const X11Pointer&) = delete;
  X11Pointer& operator=(const X11Pointer&) = delete;

  std::optional<PointerLocation> location() override;
  bool primary_button_down() override;
  bool wait_for_motion(const PointerLocation& from, std::chrono::milliseconds timeout) override;
  void wake() override;

 private:
  struct Query {
    int root_x = 0;
    int root_y = 0;
    unsigned int mask = 0;
    XWindow window = 0;  // the top-level window the pointer is in, the root when it is in none
  };
  // Where the pointer is on `display`'s screen; none when it is on another screen.
  static std::optional<Query> query(_XDisplay* display);
  // The same on the readers' connection, one reader at a time.
  std::optional<Query> read();
  PointerLocation scaled(const Query& answer) const;
  // Raw motion on the root window and the pointer leaving `window`, or neither between waits.
  void listen_for_motion(XWindow window, bool on);
  // Reads what the server sent; true when it holds raw motion or a leave.
  bool drain_motion();

  std::mutex mutex_;
  _XDisplay* display_ = nullptr;
  ScaleFactor scale_factor_;
  std::mutex motion_mutex_;
  std::optional<X11Connection> motion_;  // none without the extension
  int input_opcode_ = 0;
  int wake_fd_ = -1;
};

}  // namespace voro::platform::linux_adapter
