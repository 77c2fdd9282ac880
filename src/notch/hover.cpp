#include "notch/hover.h"

#include <pthread.h>

#include <algorithm>

#include "base/log.h"
#include "notch/main_thread.h"
#include "notch/hotkeys.h"
#include "notch/native_window.h"
#include "notch/notch_environment.h"
#include "notch/panel.h"

namespace voro::notch {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kHoverLogTarget = "voro_desktop_lib::notch";
constexpr int kGeometryAttempts = 40;
constexpr auto kGeometryPause = 150ms;
constexpr auto kMainThreadLimit = 500ms;
constexpr auto kTick = 60ms;
constexpr auto kLeaveDelay = 280ms;
// Ticks that find the pointer where it was before the watcher waits for motion instead.
constexpr int kStillTicksToRest = 5;
constexpr std::uint64_t kTraceEvery = 25;
constexpr auto kHotkeyRetryEvery = 3s;
// Every change the watcher looks at comes with motion or rings the panel state's bell, except a hotkey
// registration to try again: while one is due, a wait for motion ends in time for it; else it is not cut short.
constexpr auto kRestLimit = 24h;
constexpr double kMarginX = 16;
constexpr double kMarginY = 8;

}  // namespace

std::optional<ScreenGeometry> notch_screen_geometry(ipc::App& app) {
  auto* windows = notch_window(app);
  if (windows == nullptr) return std::nullopt;
  auto monitor = notch_monitor(*windows);
  std::optional<platform::MonitorInfo> chosen = monitor ? *monitor : std::nullopt;
  if (!chosen) {
    auto primary = windows->primary_monitor();
    if (primary) chosen = *primary;
  }
  if (!chosen) return std::nullopt;
  const double scale = chosen->scale_factor > 0 ? chosen->scale_factor : 1.0;
  return ScreenGeometry{chosen->position.x / scale, chosen->position.y / scale, chosen->size.width / scale,
                        chosen->size.height / scale};
}

std::optional<ScreenGeometry> resolve_geometry_on_main(ipc::App& app) {
  auto answer = call_on_main(app, environment(app).clock, kMainThreadLimit, [&app] { return notch_screen_geometry(app); });
  return answer ? *answer : std::nullopt;
}

void notch_screen_changed(ipc::App& app) {
  const auto state = panel_state(app);
  if (!state) return;
  state->geometry_generation.fetch_add(1);
  state->changed.ring();
}

bool pointer_in_notch_zone(const NotchPanelState* state, const ScreenGeometry& geometry, double x, double y) {
  const bool sized = state && state->sized_panel.get();
  const NotchTier tier = state ? state->active_tier.get() : NotchTier::kSmall;
  Size zone = state ? state->idle_size.get() : kIdleFallbackSize;
  if (sized) {
    zone = state->sized_panel_size.get();
  } else if (const auto size = tier_size(tier)) {
    zone = *size;
  }
  const double left = geometry.origin_x + std::max((geometry.width - zone.width) / 2, 0.0);
  const double top = geometry.origin_y;
  const bool margin = tier != NotchTier::kSmall || sized;
  const double mx = margin ? kMarginX : 0;
  const double my = margin ? kMarginY : 0;
  return left - mx <= x && x <= left + zone.width + mx && top - my <= y && y <= top + zone.height + my;
}

bool HoverWatcher::start(const std::atomic<bool>& stop) {
  auto& clock = environment(app_).clock;
  for (int attempt = 0; !geometry_ && attempt < kGeometryAttempts && !stop.load(std::memory_order_acquire);
       ++attempt) {
    clock.sleep_for(kGeometryPause);
    geometry_ = resolve_geometry_on_main(app_);
  }
  if (!geometry_) {
    log::warn(kHoverLogTarget, "notch hover watcher: no screen geometry, hover-expand disabled");
    return false;
  }
  const auto state = panel_state(app_);
  generation_ = state ? state->geometry_generation.load(std::memory_order_acquire) : 0;
  hotkey_retry_at_ = clock.now() + kHotkeyRetryEvery;
  log::info(kHoverLogTarget, "notch hover watcher started",
            {{"origin_x", geometry_->origin_x},
             {"origin_y", geometry_->origin_y},
             {"width", geometry_->width},
             {"height", geometry_->height}});
  return true;
}

bool HoverWatcher::hotkey_retry_due() const {
  const auto& env = environment(app_);
  return env.register_hotkeys && env.allowed(app_) && !hotkeys_registered(app_);
}

bool HoverWatcher::resting() const {
  if (!last_location_ || still_ticks_ < kStillTicksToRest || leave_deadline_) return false;
  const auto state = panel_state(app_);
  return !state || (!state->sized_panel.get() &&
                    state->geometry_generation.load(std::memory_order_acquire) == generation_);
}

void HoverWatcher::pause() {
  const auto& env = environment(app_);
  env.clock.sleep_for(kTick);
  if (!resting()) return;
  const std::chrono::milliseconds limit = hotkey_retry_due() ? kHotkeyRetryEvery : kRestLimit;
  env.pointer.wait_for_motion(*last_location_, limit);
}

void HoverWatcher::tick() {
  ++ticks_;
  const auto& env = environment(app_);
  const auto state = panel_state(app_);
  if (state) {
    const auto generation = state->geometry_generation.load(std::memory_order_acquire);
    if (generation != generation_) {
      const auto refreshed = resolve_geometry_on_main(app_);
      if (!refreshed) return;
      geometry_ = refreshed;
      generation_ = generation;
      pointer_inside_ = false;
      leave_deadline_.reset();
    }
  }
  // A panel closed by the page (a card's Skip or Done, a call's end) ends the hover with it: the pointer's next
  // move over the idle notch is a new hover however soon it comes, not the rest of one the leave delay still holds.
  const bool expanded = state && state->expanded.get();
  if (was_expanded_ && !expanded && pointer_inside_) {
    pointer_inside_ = false;
    leave_deadline_.reset();
    log::info(kHoverLogTarget, "notch hover: leave (the panel closed)");
    emit_event(app_, kHoverEvent, false);
  }
  was_expanded_ = expanded;
  const auto pointer = env.pointer.location();
  // Only the pointer's own movement enters: a panel that grows under a pointer at rest, or a pointer the watcher
  // first finds over the notch, is no hover until it moves.
  const bool moved = pointer && last_location_ && pointer != last_location_;
  still_ticks_ = pointer && pointer == last_location_ ? still_ticks_ + 1 : 0;
  last_location_ = pointer;
  if (!pointer) return;  // the desktop did not answer: this round is skipped
  const auto [x, y] = *pointer;
  if (state && state->hover_suppressed.load(std::memory_order_acquire)) {
    pointer_inside_ = false;
    if (!pointer_in_notch_zone(state.get(), *geometry_, x, y)) {
      state->hover_suppressed.store(false, std::memory_order_release);
    }
    leave_deadline_.reset();
    return;
  }
  if (state && (state->hotkey_armed.get() || state->hotkey_input.get())) {
    if (pointer_inside_) {
      pointer_inside_ = false;
      emit_event(app_, kHoverEvent, false);
      leave_deadline_.reset();
    }
    return;
  }
  if (state && (state->drag_active.load(std::memory_order_acquire) || state->detached.get())) {
    leave_deadline_.reset();
    return;
  }
  const bool in_zone = pointer_in_notch_zone(state.get(), *geometry_, x, y);
  if (state && state->sized_panel.get()) emit_event(app_, kCursorEvent, {x, y});
  if (ticks_ % kTraceEvery == 0 && log::enabled(log::Level::Trace, kHoverLogTarget)) {
    log::trace(kHoverLogTarget, "notch hover poll",
               {{"mx", x}, {"my", y}, {"in_zone", in_zone}, {"pointer_inside", pointer_inside_}});
  }
  if (const auto now = env.clock.now(); now >= hotkey_retry_at_) {
    hotkey_retry_at_ = now + kHotkeyRetryEvery;
    if (hotkey_retry_due()) env.register_hotkeys(app_);
  }
  if (in_zone) {
    if (!pointer_inside_ && moved) {
      pointer_inside_ = true;
      log::info(kHoverLogTarget, "notch hover: enter", {{"mx", x}, {"my", y}});
      emit_event(app_, kHoverEvent, true);
    }
    leave_deadline_.reset();
    return;
  }
  if (!pointer_inside_) return;
  const auto now = env.clock.now();
  if (!leave_deadline_) leave_deadline_ = now + kLeaveDelay;
  if (now >= *leave_deadline_) {
    pointer_inside_ = false;
    log::info(kHoverLogTarget, "notch hover: leave");
    emit_event(app_, kHoverEvent, false);
    leave_deadline_.reset();
  }
}

void HoverWatcher::run(const std::atomic<bool>& stop) {
  if (!start(stop)) return;
  // A change of the notch (a zone shrunk from under the pointer, an armed hotkey, a new place, a panel whose
  // cursor is streamed) ends a wait for motion at once.
  const auto state = panel_state(app_);
  auto& pointer = environment(app_).pointer;
  if (state) state->changed.listen([&pointer] { pointer.wake(); });
  while (!stop.load(std::memory_order_acquire)) {
    pause();
    if (stop.load(std::memory_order_acquire)) break;
    tick();
  }
  if (state) state->changed.listen({});
}

void HoverThread::start(ipc::App& app, std::optional<ScreenGeometry> geometry) {
  pointer_ = &environment(app).pointer;
  thread_ = std::thread([this, &app, geometry] {
    pthread_setname_np(pthread_self(), "voro-hover");  // Linux keeps at most 15 characters
    HoverWatcher(app, geometry).run(stop_);
  });
}

void HoverThread::stop() {
  stop_.store(true, std::memory_order_release);
  if (!thread_.joinable()) return;
  pointer_->wake();
  thread_.join();
}

}  // namespace voro::notch
