#include "notch/panel.h"

#include "base/log.h"
#include "notch/native_window.h"
#include "notch/notch_environment.h"

namespace voro::notch {
namespace {

constexpr std::string_view kPanelLogTarget = "voro_desktop_lib::notch";
constexpr std::string_view kLabel = kNotchWindowLabel;

bool flag(const std::shared_ptr<NotchPanelState>& state, Guarded<bool> NotchPanelState::*member) {
  return state && ((*state).*member).get();
}

void set_flag(const std::shared_ptr<NotchPanelState>& state, Guarded<bool> NotchPanelState::*member, bool value) {
  if (state) ((*state).*member).set(value);
}

// Chains window calls: each runs only while the ones before succeeded.
class Steps {
 public:
  template <class F>
  Steps& then(F step) {
    if (result_) result_ = step();
    return *this;
  }
  WindowResult done() { return std::move(result_); }

 private:
  WindowResult result_;
};

}  // namespace

void emit_event(ipc::App& app, std::string_view event, const nlohmann::json& payload) {
  (void)app.events->emit(event, payload);
}

std::shared_ptr<NotchPanelState> panel_state(const ipc::App& app) { return app.states.get<NotchPanelState>(); }

bool notch_allowed(const ipc::App& app) { return environment(app).allowed(app); }

bool drag_running(const ipc::App& app) {
  const auto state = panel_state(app);
  return state && state->drag_active.load(std::memory_order_acquire);
}

void set_notch_active_tier(ipc::App& app, NotchTier tier) {
  if (const auto state = panel_state(app)) state->active_tier.set(tier);
  emit_event(app, kTierEvent, protocol::json::to_value(tier));
}

Size resolve_idle_dimensions(ipc::App& app) {
  Size size = kIdleFallbackSize;
  if (auto* windows = notch_window(app)) size = camera_notch_size(*windows).value_or(kIdleFallbackSize);
  if (const auto state = panel_state(app)) state->idle_size.set(size);
  return size;
}

WindowResult expand_notch_sized(ipc::App& app, bool focus, Size size, bool sized) {
  auto* windows = notch_window(app);
  if (windows == nullptr) return {};
  const auto state = panel_state(app);
  if (drag_running(app)) return windows->show(kLabel);
  if (state) {
    state->expanded.set(true);
    if (!state->onboarding_pinned.get()) {
      state->sized_panel.set(sized);
      if (sized) state->sized_panel_size.set(size);
    }
  }
  if (flag(state, &NotchPanelState::detached)) {
    auto shown = Steps()
                     .then([&] { return windows->show(kLabel); })
                     .then([&] { return focus ? windows->focus(kLabel) : WindowResult{}; })
                     .done();
    if (!shown) return shown;
    emit_event(app, kPanelEvent, true);
    return {};
  }
  auto shown = Steps()
                   .then([&] { return windows->show(kLabel); })
                   .then([&] { return windows->set_logical_size(kLabel, size); })
                   .then([&] { return position_notch_panel(*windows, size.width); })
                   .done();
  if (!shown) return shown;
  if (focus) {
    if (auto focused = windows->focus(kLabel); !focused) return focused;
  } else if (auto hover = enable_notch_hover_events(*windows); !hover) {
    log::warn(kPanelLogTarget, "could not enable notch hover events", {{"error", hover.error()}});
  }
  emit_event(app, kPanelEvent, true);
  return {};
}

WindowResult expand_notch(ipc::App& app, bool focus) {
  if (flag(panel_state(app), &NotchPanelState::onboarding_pinned)) return expand_notch_onboarding(app);
  if (!notch_allowed(app) || drag_running(app)) return {};
  set_notch_active_tier(app, NotchTier::kMedium);
  return expand_notch_sized(app, focus, *tier_size(NotchTier::kMedium), false);
}

WindowResult expand_notch_onboarding(ipc::App& app) {
  if (const auto state = panel_state(app)) {
    state->onboarding_pinned.set(true);
    state->expanded.set(true);
    state->sized_panel.set(false);
  }
  auto* windows = notch_window(app);
  if (windows == nullptr) return {};
  const auto width = kOnboardingPanelSize.width;
  auto shown = Steps()
                   .then([&] { return windows->set_logical_size(kLabel, kOnboardingPanelSize); })
                   .then([&] { return position_notch_panel(*windows, width); })
                   .then([&] { return windows->show(kLabel); })
                   .then([&] { return position_notch_panel(*windows, width); })
                   .then([&] { return windows->focus(kLabel); })
                   .done();
  if (!shown) return shown;
  emit_event(app, kPanelEvent, true);
  return {};
}

WindowResult collapse_notch(ipc::App& app) {
  const auto state = panel_state(app);
  if (flag(state, &NotchPanelState::onboarding_pinned)) return {};
  if (!notch_allowed(app)) return hide_notch(app);
  if (drag_running(app) || flag(state, &NotchPanelState::detached)) {
    emit_event(app, kPanelEvent, true);
    return {};
  }
  auto* windows = notch_window(app);
  if (windows == nullptr) return {};
  for (auto member : {&NotchPanelState::expanded, &NotchPanelState::sized_panel, &NotchPanelState::hotkey_input,
                      &NotchPanelState::hotkey_armed}) {
    set_flag(state, member, false);
  }
  set_notch_active_tier(app, NotchTier::kSmall);
  const Size idle = resolve_idle_dimensions(app);
  auto shown = Steps()
                   .then([&] { return windows->show(kLabel); })
                   .then([&] { return windows->set_logical_size(kLabel, idle); })
                   .then([&] { return position_notch_panel(*windows, idle.width); })
                   .done();
  if (!shown) return shown;
  emit_event(app, kPanelEvent, false);
  return {};
}

WindowResult hide_notch(ipc::App& app) {
  if (const auto state = panel_state(app)) {
    for (auto member : {&NotchPanelState::expanded, &NotchPanelState::sized_panel,
                        &NotchPanelState::onboarding_pinned, &NotchPanelState::detached}) {
      set_flag(state, member, false);
    }
    const bool was_dragging = state->drag_active.exchange(false);
    state->drag_generation.fetch_add(1);
    state->hover_suppressed.store(false, std::memory_order_release);
    if (was_dragging) emit_event(app, kDragEvent, {{"active", false}, {"outcome", "failed"}});
  }
  auto* windows = notch_window(app);
  if (windows == nullptr) return {};
  return windows->hide(kLabel);
}

void preload_notch(ipc::App& app) {
  const auto desktop = app.desktop.get();
  if (!desktop) return;
  desktop->run_on_main([&app] {
    auto* windows = notch_window(app);
    if (windows == nullptr) return;
    if (auto loaded = windows->preload(kLabel); !loaded) {
      log::warn(kPanelLogTarget, "could not start the notch page", {{"error", loaded.error()}});
    }
  });
}

WindowResult show_notch_home(ipc::App& app) {
  if (!notch_allowed(app)) return {};
  if (const auto& register_hotkeys = environment(app).register_hotkeys) register_hotkeys(app);
  auto* windows = notch_window(app);
  if (drag_running(app)) {
    if (windows != nullptr) {
      if (auto shown = windows->show(kLabel); !shown) return shown;
    }
    emit_event(app, kPanelEvent, true);
    return {};
  }
  const auto state = panel_state(app);
  set_flag(state, &NotchPanelState::expanded, false);
  set_flag(state, &NotchPanelState::sized_panel, false);
  if (windows == nullptr) return {};
  if (flag(state, &NotchPanelState::detached)) {
    if (auto shown = windows->show(kLabel); !shown) return shown;
    emit_event(app, kPanelEvent, true);
    emit_event(app, kDetachedEvent, true);
    return {};
  }
  set_notch_active_tier(app, NotchTier::kSmall);
  const Size idle = resolve_idle_dimensions(app);
  auto shown = Steps()
                   .then([&] { return windows->set_logical_size(kLabel, idle); })
                   .then([&] { return position_notch_panel(*windows, idle.width); })
                   .then([&] { return windows->show(kLabel); })
                   .then([&] { return position_notch_panel(*windows, idle.width); })
                   .done();
  if (!shown) return shown;
  emit_event(app, kPanelEvent, false);
  return {};
}

WindowResult notch_toggle(ipc::App& app) {
  if (!notch_allowed(app)) return hide_notch(app);
  const auto state = panel_state(app);
  const bool was_expanded = state && state->expanded.flip();
  return was_expanded ? collapse_notch(app) : expand_notch(app, true);
}

namespace {

Size fitted_within(Size bound, const CardFit& fit) {
  return Size{std::clamp(fit.width.value_or(bound.width), kIdleFallbackSize.width, bound.width),
              std::clamp(fit.height, kIdleFallbackSize.height, bound.height)};
}

}  // namespace

WindowResult notch_set_tier(ipc::App& app, NotchTier tier, bool focus, std::optional<CardFit> fit) {
  if (tier == NotchTier::kSmall) return collapse_notch(app);
  if (!notch_allowed(app) || drag_running(app)) return {};
  const auto size = *tier_size(tier);
  if (tier == NotchTier::kLarge && flag(panel_state(app), &NotchPanelState::sized_panel) && !focus) {
    // A sized panel stays flagged as sized; its size becomes the large size.
    set_notch_active_tier(app, NotchTier::kLarge);
    return expand_notch_sized(app, false, size, true);
  }
  set_notch_active_tier(app, tier);
  return expand_notch_sized(app, focus, fit ? fitted_within(size, *fit) : size, false);
}

WindowResult notch_resize(ipc::App& app, std::uint8_t tier, std::uint32_t height, std::optional<std::uint32_t> width) {
  if (!notch_allowed(app) || drag_running(app) || flag(panel_state(app), &NotchPanelState::detached)) return {};
  const bool resizable = tier == static_cast<std::uint8_t>(NotchTier::kMedium) ||
                         tier == static_cast<std::uint8_t>(NotchTier::kLarge);
  if (!resizable) return err(fmt::format("unsupported notch resize tier: {}", tier));
  const Size size = fitted_within(*tier_size(static_cast<NotchTier>(tier)), CardFit{height, width});
  auto* windows = notch_window(app);
  if (windows == nullptr) return {};
  if (auto sized = windows->set_logical_size(kLabel, size); !sized) return sized;
  return position_notch_panel(*windows, size.width);
}

WindowResult notch_call_mode(ipc::App& app, bool active) {
  if (!active) return show_notch_home(app);
  return expand_to_tier(app, NotchTier::kCallIdle, false);
}

WindowResult expand_to_tier(ipc::App& app, NotchTier tier, bool focus) {
  if (!notch_allowed(app) || drag_running(app)) return {};
  set_notch_active_tier(app, tier);
  return expand_notch_sized(app, focus, *tier_size(tier), false);
}

WindowResult notch_open_live_call_workspace(ipc::App& app) {
  if (!notch_allowed(app)) return err(std::string("notch not ready"));
  return expand_notch_sized(app, false, kLiveCallWorkspaceSize, true);
}

WindowResult open_workspace_panel(ipc::App& app) {
  if (drag_running(app)) return {};
  set_notch_active_tier(app, NotchTier::kLarge);
  return expand_notch_sized(app, false, kWorkspaceSize, true);
}

Size notch_camera_size(ipc::App& app, NotchPanelState& state) {
  if (auto* windows = notch_window(app)) {
    if (const auto size = camera_notch_size(*windows)) {
      state.idle_size.set(*size);
      return *size;
    }
  }
  return state.idle_size.get();
}

}  // namespace voro::notch
