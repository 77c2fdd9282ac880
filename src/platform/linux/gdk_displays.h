#pragma once
// The desktop's monitors as GDK knows them: the primary monitor is the main display (the first one when the
// desktop names none). The toolkit may only be asked on the main thread, so the list is read there when the
// adapter is built and again whenever the screen reports a change (a new scale included); readers on any thread
// get that copy.

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/displays.h"

struct _GdkScreen;

namespace voro::platform::linux_adapter {

class GdkDisplays final : public Displays {
 public:
  // Main thread, once the toolkit is running.
  GdkDisplays();
  ~GdkDisplays() override;
  GdkDisplays(const GdkDisplays&) = delete;
  GdkDisplays& operator=(const GdkDisplays&) = delete;

  std::optional<DisplayGeometry> main_display() override;
  std::optional<std::vector<DisplayGeometry>> active_displays() override;
  // Device pixels per logical point: the main display's scale, which on X11 the toolkit gives every monitor; 1
  // without a display. From any thread.
  double scale_factor();
  // Called on the main thread after each change the screen reports has been read; empty to stop.
  void on_change(std::function<void()> listener);

 private:
  static void on_monitors_changed(_GdkScreen* screen, void* self);
  void refresh();

  std::mutex mutex_;
  std::vector<DisplayGeometry> displays_;
  std::optional<std::size_t> main_;
  double scale_ = 1.0;
  std::function<void()> listener_;  // main thread only
  _GdkScreen* screen_ = nullptr;
  unsigned long handler_ = 0;
};

}  // namespace voro::platform::linux_adapter
