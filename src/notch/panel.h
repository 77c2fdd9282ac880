#pragma once
// What shows, sizes, collapses and hides the notch window, and the events that tell the pages about it. Every
// operation runs on the main thread. A window call that fails ends the operation with its error; flags written
// before it stay written. Without a notch window the window steps are skipped and the operation succeeds.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "notch/notch_tier.h"
#include "notch/panel_state.h"

namespace voro::notch {

inline constexpr std::string_view kPanelEvent = "voro://notch-panel";
inline constexpr std::string_view kTierEvent = "voro://notch-tier";
inline constexpr std::string_view kDetachedEvent = "voro://notch-detached";
inline constexpr std::string_view kDragEvent = "voro://notch-drag";

using WindowResult = Result<void, std::string>;

// Emits to every window; a failure to emit is ignored.
void emit_event(ipc::App& app, std::string_view event, const nlohmann::json& payload);

// The registered panel state, or null.
std::shared_ptr<NotchPanelState> panel_state(const ipc::App& app);
// The notch gate (onboarding complete, an account session).
bool notch_allowed(const ipc::App& app);
bool drag_running(const ipc::App& app);

void set_notch_active_tier(ipc::App& app, NotchTier tier);
WindowResult expand_notch_sized(ipc::App& app, bool focus, Size size, bool sized);
WindowResult expand_notch(ipc::App& app, bool focus);
WindowResult expand_notch_onboarding(ipc::App& app);
WindowResult collapse_notch(ipc::App& app);
WindowResult hide_notch(ipc::App& app);
// Any thread: starts the notch's page while its window stays hidden (on the main thread, later); a failure is logged.
void preload_notch(ipc::App& app);
WindowResult show_notch_home(ipc::App& app);
// The camera-notch size when one is seen, else 200 x 34; stored as the idle size.
Size resolve_idle_dimensions(ipc::App& app);

// The commands' own rules.
WindowResult notch_toggle(ipc::App& app);
// The size a card fitted to its content asks for within an expanded tier: clamped between the idle pill and the
// tier's size, the tier's width when none is given.
struct CardFit {
  std::uint32_t height = 0;
  std::optional<std::uint32_t> width;
};
// With `fit`, the window takes the card's size within the tier at once rather than the tier's whole size first.
WindowResult notch_set_tier(ipc::App& app, NotchTier tier, bool focus, std::optional<CardFit> fit = std::nullopt);
WindowResult notch_resize(ipc::App& app, std::uint8_t tier, std::uint32_t height, std::optional<std::uint32_t> width);
WindowResult notch_call_mode(ipc::App& app, bool active);
WindowResult notch_open_live_call_workspace(ipc::App& app);
// The fixed-size expansions: nothing outside the gate or during a drag, else the tier and its size, not sized.
WindowResult expand_to_tier(ipc::App& app, NotchTier tier, bool focus);
// The workspace panel: tier `large`, 720 x 580, sized, unless a drag runs.
WindowResult open_workspace_panel(ipc::App& app);
Size notch_camera_size(ipc::App& app, NotchPanelState& state);

}  // namespace voro::notch
