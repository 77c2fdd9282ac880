#include "notch/drag.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "base/log.h"
#include "notch/native_window.h"
#include "notch/notch_environment.h"
#include "notch/panel.h"

namespace voro::notch {
namespace {

using namespace std::chrono_literals;
using platform::DesktopWindows;

constexpr std::string_view kDragLogTarget = "voro_desktop_lib::notch";
constexpr std::string_view kLabel = kNotchWindowLabel;
constexpr auto kPollPeriod = 8ms;
constexpr auto kReleaseTimeout = 160ms;
constexpr auto kSettleDelay = 16ms;
constexpr double kPullPoints = 6;
constexpr double kStillPoints = 2;
constexpr Size kFloatingMinimum{520, 420};

void emit_drag(ipc::App& app, bool active, std::optional<NotchDragOutcome> outcome) {
  emit_event(app, kDragEvent, protocol::json::to_value(NotchDragEvent{active, outcome}));
}

// Down by at least 6 points and further down than sideways.
bool is_pull(double dx, double dy) { return dy >= kPullPoints && dy > std::abs(dx); }

// Ends the session from the start or the watcher when it is still the current one.
void end_session(ipc::App& app, std::uint64_t generation) {
  cancel_notch_drag_session(app, generation, NotchDragOutcome::kFailed);
}

struct Decision {
  NotchDragOutcome outcome = NotchDragOutcome::kFailed;
  std::string error;
};

void set_large_panel(NotchPanelState& state, bool detached, bool sized) {
  state.detached.set(detached);
  state.expanded.set(true);
  state.sized_panel.set(sized);
  state.active_tier.set(NotchTier::kLarge);
}

// Back to the attached large panel at the start position after a failed detach; every step is attempted.
Decision restore_attached(ipc::App& app, NotchPanelState& state, DesktopWindows& windows,
                          platform::PhysicalPosition start, std::string error) {
  (void)windows.set_min_size(kLabel, std::nullopt);
  (void)windows.set_resizable(kLabel, false);
  (void)windows.set_shadow(kLabel, false);
  (void)elevate_above_menu_bar(windows);
  (void)windows.set_logical_size(kLabel, kWorkspaceSize);
  (void)windows.set_position(kLabel, start);
  (void)windows.show(kLabel);
  set_large_panel(state, false, true);
  emit_event(app, kTierEvent, "large");
  emit_event(app, kPanelEvent, true);
  emit_event(app, kDetachedEvent, false);
  return {NotchDragOutcome::kFailed, std::move(error)};
}

Decision snap_back(ipc::App& app, NotchPanelState& state, DesktopWindows& windows, platform::PhysicalPosition start) {
  if (auto moved = windows.set_position(kLabel, start); !moved) {
    return restore_attached(app, state, windows, start, moved.error());
  }
  set_large_panel(state, false, true);
  emit_event(app, kTierEvent, "large");
  emit_event(app, kPanelEvent, true);
  return {NotchDragOutcome::kNoop, {}};
}

Decision detach(ipc::App& app, NotchPanelState& state, DesktopWindows& windows, platform::PhysicalPosition start) {
  Result<void, std::string> step = windows.set_min_size(kLabel, kFloatingMinimum);
  if (step) step = windows.set_resizable(kLabel, true);
  if (step) step = windows.set_shadow(kLabel, true);
  if (step) step = set_detached_window_level(windows);
  if (step) step = windows.show(kLabel);
  if (!step) return restore_attached(app, state, windows, start, step.error());
  set_large_panel(state, true, false);
  state.hover_suppressed.store(false, std::memory_order_release);
  emit_event(app, kTierEvent, "large");
  emit_event(app, kPanelEvent, true);
  emit_event(app, kDetachedEvent, true);
  return {NotchDragOutcome::kDetached, {}};
}

Decision finish_attached(ipc::App& app, NotchPanelState& state, DesktopWindows& windows, const DragSession& session,
                         bool pulled) {
  const auto start = session.start_window;
  auto position = windows.outer_position(kLabel);
  if (!position) return restore_attached(app, state, windows, start, position.error());
  auto scale = windows.scale_factor(kLabel);
  if (!scale) return restore_attached(app, state, windows, start, scale.error());
  const double dx = (position->x - start.x) / *scale;
  const double dy = (position->y - start.y) / *scale;
  if (!pulled && !is_pull(dx, dy)) return snap_back(app, state, windows, start);
  auto in_zone = notch_is_in_reattach_zone(windows);
  if (!in_zone) return restore_attached(app, state, windows, start, in_zone.error());
  return *in_zone ? snap_back(app, state, windows, start) : detach(app, state, windows, start);
}

Decision finish_floating(ipc::App& app, DesktopWindows& windows, const DragSession& session) {
  auto position = windows.outer_position(kLabel);
  if (!position) return {NotchDragOutcome::kFailed, position.error()};
  auto scale = windows.scale_factor(kLabel);
  if (!scale) return {NotchDragOutcome::kFailed, scale.error()};
  const double moved = std::hypot(position->x - session.start_window.x, position->y - session.start_window.y) / *scale;
  if (moved < kStillPoints) {
    emit_event(app, kDetachedEvent, true);
    return {NotchDragOutcome::kNoop, {}};
  }
  auto in_zone = notch_is_in_reattach_zone(windows);
  if (!in_zone) return {NotchDragOutcome::kFailed, in_zone.error()};
  if (!*in_zone) {
    emit_event(app, kDetachedEvent, true);
    return {NotchDragOutcome::kMoved, {}};
  }
  if (auto reattached = reattach_notch(app); !reattached) return {NotchDragOutcome::kFailed, reattached.error()};
  return {NotchDragOutcome::kReattached, {}};
}

void restore_floating(DesktopWindows& windows, platform::PhysicalPosition position, platform::PhysicalSize size) {
  (void)windows.set_min_size(kLabel, kFloatingMinimum);
  (void)windows.set_resizable(kLabel, true);
  (void)windows.set_shadow(kLabel, true);
  (void)set_detached_window_level(windows);
  (void)windows.set_size(kLabel, size);
  (void)windows.set_position(kLabel, position);
  (void)windows.show(kLabel);
}

}  // namespace

const protocol::json::EnumDesc& describe(protocol::json::Tag<NotchDragOutcome>) {
  static const protocol::json::EnumDesc desc =
      protocol::json::enumeration<NotchDragOutcome>({"noop", "detached", "moved", "reattached", "failed"});
  return desc;
}

const protocol::json::RecordDesc& describe(protocol::json::Tag<NotchDragEvent>) {
  static const protocol::json::RecordDesc desc = protocol::json::record<NotchDragEvent>(
      "NotchDragEvent", {
                            protocol::json::required<&NotchDragEvent::active>("active"),
                            protocol::json::optional<&NotchDragEvent::outcome>("outcome").null_when_none(),
                        });
  return desc;
}

Result<void, std::string> notch_begin_detach_drag(ipc::App& app) {
  const auto state = panel_state(app);
  if (!notch_allowed(app) || !state) return err(std::string("notch not ready"));
  auto* windows = notch_window(app);
  if (windows == nullptr) return err(std::string("notch window missing"));
  bool idle = false;
  if (!state->drag_active.compare_exchange_strong(idle, true)) return {};
  DragSession session;
  session.generation = state->drag_generation.fetch_add(1) + 1;
  session.was_detached = state->detached.get();
  auto position = windows->outer_position(kLabel);
  if (!position) {
    end_session(app, session.generation);
    return err(std::move(position.error()));
  }
  session.start_window = *position;
  const auto& env = environment(app);
  const auto pointer = env.pointer.location();
  if (!pointer) {
    end_session(app, session.generation);
    return err(std::string("pointer location unavailable"));
  }
  session.start_pointer = *pointer;
  emit_drag(app, true, std::nullopt);
  auto started = env.start_thread("voro-notch-drag", [&app, session] {
    const DragWatch watch = watch_drag(app, session);
    if (!watch.current) return;
    environment(app).clock.sleep_for(kSettleDelay);
    const auto desktop = app.desktop.get();
    if (!desktop) {
      log::warn(kDragLogTarget, "could not finish notch drag on main thread", {{"error", "no event loop"}});
      end_session(app, session.generation);
      return;
    }
    desktop->run_on_main([&app, session, pulled = watch.pulled] { finish_notch_drag_session(app, session, pulled); });
  });
  if (!started) {
    end_session(app, session.generation);
    return err("could not start notch drag watcher: " + started.error());
  }
  if (auto dragging = windows->start_dragging(kLabel); !dragging) {
    cancel_notch_drag_session(app, session.generation, NotchDragOutcome::kFailed);
    return dragging;
  }
  return {};
}

DragWatch watch_drag(ipc::App& app, const DragSession& session) {
  const auto& env = environment(app);
  const auto started = env.clock.now();
  DragWatch watch;
  bool was_down = false;
  for (;;) {
    const auto state = panel_state(app);
    if (!state || !state->drag_active.load(std::memory_order_acquire) ||
        state->drag_generation.load(std::memory_order_acquire) != session.generation) {
      return watch;
    }
    const bool down = env.pointer.primary_button_down();
    if (!down && (was_down || env.clock.now() - started >= kReleaseTimeout)) break;
    if (down && !watch.pulled && !session.was_detached) {
      // This desktop gives no haptic feedback on the pull; only the fact is kept for the decision.
      if (const auto at = env.pointer.location()) {
        watch.pulled = is_pull(at->x - session.start_pointer.x, at->y - session.start_pointer.y);
      }
    }
    env.clock.sleep_for(kPollPeriod);
    was_down = down;
  }
  watch.current = true;
  return watch;
}

void cancel_notch_drag_session(ipc::App& app, std::uint64_t generation, NotchDragOutcome outcome) {
  const auto state = panel_state(app);
  if (!state || state->drag_generation.load(std::memory_order_acquire) != generation) return;
  state->drag_active.store(false, std::memory_order_release);
  emit_drag(app, false, outcome);
}

void finish_notch_drag_session(ipc::App& app, const DragSession& session, bool pulled) {
  const auto state = panel_state(app);
  if (!state || state->drag_generation.load(std::memory_order_acquire) != session.generation) return;
  Decision decision{NotchDragOutcome::kFailed, "notch window missing"};
  if (auto* windows = notch_window(app)) {
    decision = session.was_detached ? finish_floating(app, *windows, session)
                                    : finish_attached(app, *state, *windows, session, pulled);
  }
  if (decision.outcome == NotchDragOutcome::kFailed) {
    log::warn(kDragLogTarget, "notch drag completion failed", {{"error", decision.error}});
  }
  state->drag_active.store(false, std::memory_order_release);
  emit_drag(app, false, decision.outcome);
}

Result<bool, std::string> notch_is_in_reattach_zone(const DesktopWindows& windows) {
  auto position = windows.outer_position(kLabel);
  if (!position) return err(std::move(position.error()));
  auto size = windows.outer_size(kLabel);
  if (!size) return err(std::move(size.error()));
  auto monitor = windows.current_monitor(kLabel);
  if (!monitor) return err(std::move(monitor.error()));
  if (!*monitor) return false;
  const auto& m = **monitor;
  const double scale = m.scale_factor;
  const auto vertical = static_cast<std::int64_t>(std::lround(24 * scale));
  const auto horizontal = static_cast<std::int64_t>(std::lround(72 * scale));
  if (std::llabs(std::int64_t{position->y} - m.position.y) > vertical) return false;
  const std::int64_t window_centre = std::int64_t{position->x} + size->width / 2;
  const std::int64_t monitor_centre = std::int64_t{m.position.x} + m.size.width / 2;
  return std::llabs(window_centre - monitor_centre) <= horizontal;
}

Result<void, std::string> reattach_notch(ipc::App& app) {
  auto* windows = notch_window(app);
  if (windows == nullptr) return err(std::string("notch window missing"));
  auto position = windows->outer_position(kLabel);
  if (!position) return err(std::move(position.error()));
  auto size = windows->outer_size(kLabel);
  if (!size) return err(std::move(size.error()));
  const Size idle = resolve_idle_dimensions(app);
  Result<void, std::string> step = windows->set_min_size(kLabel, std::nullopt);
  if (step) step = windows->set_resizable(kLabel, false);
  if (step) step = windows->set_shadow(kLabel, false);
  if (step) step = elevate_above_menu_bar(*windows);
  if (step) {
    if (auto moved = animate_window_to_camera_notch(*windows, idle); !moved) {
      log::warn(kDragLogTarget, "native notch reattach animation failed; using direct placement",
                {{"error", moved.error()}});
      step = windows->set_logical_size(kLabel, idle);
      if (step) step = position_notch_panel(*windows, idle.width);
    }
  }
  if (!step) {
    restore_floating(*windows, *position, *size);
    return step;
  }
  if (const auto state = panel_state(app)) {
    state->detached.set(false);
    state->expanded.set(false);
    state->sized_panel.set(false);
    state->active_tier.set(NotchTier::kSmall);
    state->hover_suppressed.store(true, std::memory_order_release);
    state->geometry_generation.fetch_add(1);
  }
  emit_event(app, kTierEvent, "small");
  emit_event(app, kDetachedEvent, false);
  emit_event(app, kPanelEvent, false);
  return {};
}

Result<void, std::string> notch_reattach(ipc::App& app) {
  const auto state = panel_state(app);
  if (!state || !state->detached.get()) return {};
  return reattach_notch(app);
}

}  // namespace voro::notch
