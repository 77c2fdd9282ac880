#include "webapp/window_declarations.h"

#include <algorithm>

namespace voro::webapp {
namespace {

constexpr WindowDeclaration kWindows[] = {
    {
        // The pill in the screen's notch: frameless, see-through, above everything and out of the window list.
        .label = "notch",
        .route = "/notch",
        .title = "",
        .inner_size = kIdlePillSize,
        .resizable = false,
        .transparent = true,
        .decorations = false,
        .shadow = false,
        .always_on_top = true,
        .skip_taskbar = true,
        .accept_first_mouse = true,
    },
    {
        .label = "onboarding",
        .route = "/onboarding",
        .title = "Voro Setup",
        .inner_size = {900, 560},
        .center = true,
        .resizable = false,
        .transparent = true,
        .decorations = false,
        // Shown until onboarding is done and then dropped: what its page grew to (sign-up, the connections, the
        // CRM pick) goes with its process instead of staying beside the notch for the rest of the session.
        .own_web_process = true,
    },
    {
        .label = "meeting",
        .route = "/meeting",
        .title = "Voro Meeting",
        .inner_size = {440, 760},
        .min_size = LogicalSize{360, 520},
        // Built on the first open, so that a start without a call holds no page for it.
        .create = false,
        .center = true,
    },
};

}  // namespace

std::span<const WindowDeclaration> window_declarations() { return kWindows; }

std::vector<std::string> window_labels() {
  std::vector<std::string> labels;
  for (const auto& window : window_declarations()) labels.emplace_back(window.label);
  return labels;
}

const WindowDeclaration* find_window_declaration(std::string_view label) {
  const auto* found = std::find_if(std::begin(kWindows), std::end(kWindows),
                                   [&](const WindowDeclaration& window) { return window.label == label; });
  return found == std::end(kWindows) ? nullptr : found;
}

}  // namespace voro::webapp
