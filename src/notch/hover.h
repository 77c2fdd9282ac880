#pragma once
// The hover watcher: a thread that polls the pointer every 60 ms and tells the pages when it moves into or leaves
// the notch (`voro://notch-hover`), and streams its position while a sized panel is shown (`voro://notch-cursor`).
// The pointer and the notch's zone are both in logical points of the desktop, whatever its scale.
// Once the pointer has rested a while with nothing pending, it sleeps until the pointer moves instead.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "ipc/app_handle.h"
#include "notch/panel_state.h"
#include "platform/pointer.h"

namespace voro::notch {

inline constexpr std::string_view kHoverEvent = "voro://notch-hover";
inline constexpr std::string_view kCursorEvent = "voro://notch-cursor";

// The screen showing the notch, in logical points of the desktop (top-left origin).
struct ScreenGeometry {
  double origin_x = 0;
  double origin_y = 0;
  double width = 0;
  double height = 0;
};

// Main thread: the notch window's monitor (else the primary one) in points; none without either.
std::optional<ScreenGeometry> notch_screen_geometry(ipc::App& app);
// From another thread: the same, asked of the main thread and awaited at most 500 ms.
std::optional<ScreenGeometry> resolve_geometry_on_main(ipc::App& app);
// The desktop's monitors, or their scale, changed: the watcher works the notch's screen out again at its next tick,
// woken if it rests, so the zone stays in the same logical points as the pointer. From any thread.
void notch_screen_changed(ipc::App& app);
// The zone of the notch's current size at the top centre of `geometry`, with a margin around panels.
bool pointer_in_notch_zone(const NotchPanelState* state, const ScreenGeometry& geometry, double x, double y);

class HoverWatcher {
 public:
  HoverWatcher(ipc::App& app, std::optional<ScreenGeometry> geometry) : app_(app), geometry_(geometry) {}

  // Finds the geometry when none was given: up to 40 attempts 150 ms apart, fewer once `stop` is set. False (with
  // the warning) when none was found.
  bool start(const std::atomic<bool>& stop);
  // The pause before a tick: 60 ms, then, while the pointer rests, until it moves or the notch changes (no longer
  // than the next shortcut retry, while one is due).
  void pause();
  // One poll, after the pause.
  void tick();
  // The thread's whole life: start, then a pause and a tick until `stop` is set (and the pointer woken).
  void run(const std::atomic<bool>& stop);

 private:
  ipc::App& app_;
  std::optional<ScreenGeometry> geometry_;
  std::uint64_t generation_ = 0;
  bool pointer_inside_ = false;
  // Whether the last tick found a panel open.
  bool was_expanded_ = false;
  std::optional<std::chrono::steady_clock::time_point> leave_deadline_;
  std::uint64_t ticks_ = 0;
  std::chrono::steady_clock::time_point hotkey_retry_at_{};
  // Where the last tick found the pointer, and how many ticks in a row found it there.
  std::optional<platform::PointerLocation> last_location_;
  int still_ticks_ = 0;

  // The pointer has not moved for a while and no tick is awaited: no leave to report, no cursor to stream, no
  // geometry to refresh.
  bool resting() const;
  // A registration the gate refused earlier, to try again now that the user may see the notch.
  bool hotkey_retry_due() const;
};

// The running watcher thread, registered as shared state; stopping it wakes a waiting watcher and waits for its
// current tick.
class HoverThread {
 public:
  ~HoverThread() { stop(); }
  void start(ipc::App& app, std::optional<ScreenGeometry> geometry);
  void stop();

 private:
  std::atomic<bool> stop_{false};
  platform::Pointer* pointer_ = nullptr;
  std::thread thread_;
};

}  // namespace voro::notch
