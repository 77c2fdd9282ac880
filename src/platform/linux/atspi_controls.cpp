#include "platform/linux/atspi_controls.h"

#include <atspi/atspi.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "platform/linux/atspi_refs.h"

namespace voro::platform::linux_adapter {
namespace {

// A window of a misbehaving application could be endless; the search stops here.
constexpr int kMostControlsVisited = 10'000;
constexpr int kDeepestControl = 64;

bool roles_match(ElementKind kind, AtspiRole role) {
  switch (kind) {
    case ElementKind::kLink: return role == ATSPI_ROLE_LINK;
    case ElementKind::kCheckBox: return role == ATSPI_ROLE_CHECK_BOX;
    case ElementKind::kMenuItem: return role == ATSPI_ROLE_MENU_ITEM;
    case ElementKind::kTextField: return role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TEXT;
    case ElementKind::kStaticText: return role == ATSPI_ROLE_LABEL;
    case ElementKind::kRadioButton: return role == ATSPI_ROLE_RADIO_BUTTON;
    case ElementKind::kPopUpButton: return role == ATSPI_ROLE_COMBO_BOX;
    case ElementKind::kButton: return role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON;
  }
  return false;
}

std::string name_of(AtspiAccessible* accessible) {
  gchar* name = atspi_accessible_get_name(accessible, nullptr);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

// The children of an accessible, each owned by the caller.
std::vector<AtspiAccessible*> children_to_release(AtspiAccessible* accessible) {
  std::vector<AtspiAccessible*> children;
  const gint count = atspi_accessible_get_child_count(accessible, nullptr);
  for (gint i = 0; i < count; ++i) {
    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, nullptr)) children.push_back(child);
  }
  return children;
}

void release(std::vector<AtspiAccessible*>& accessibles) {
  for (AtspiAccessible* accessible : accessibles) g_object_unref(accessible);
  accessibles.clear();
}

// The first control of the kind and name, depth first in document order; a new reference or null.
AtspiAccessible* find_control(AtspiAccessible* root, ElementKind kind, std::string_view name, int depth, int& visited) {
  if (depth > kDeepestControl) return nullptr;
  auto children = children_to_release(root);
  AtspiAccessible* found = nullptr;
  for (AtspiAccessible* child : children) {
    if (++visited > kMostControlsVisited) break;
    if (roles_match(kind, atspi_accessible_get_role(child, nullptr)) && name_of(child) == name) {
      found = ATSPI_ACCESSIBLE(g_object_ref(child));
    } else {
      found = find_control(child, kind, name, depth + 1, visited);
    }
    if (found) break;
  }
  release(children);
  return found;
}

}  // namespace

Result<bool, std::string> click_control(const ClickControl& click) {
  const auto& [app, kind, name] = click;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return false;
  auto applications = children_to_release(desktop);
  g_object_unref(desktop);

  AtspiAccessible* target = nullptr;
  for (AtspiAccessible* application : applications) {
    if (target || ascii_lower(name_of(application)) != ascii_lower(app)) continue;
    auto windows = children_to_release(application);
    AtspiAccessible* window = nullptr;
    for (AtspiAccessible* candidate : windows) {
      if (has_state(candidate, ATSPI_STATE_ACTIVE)) window = candidate;
    }
    if (!window && !windows.empty()) window = windows.front();
    if (window) {
      if (AtspiComponent* component = atspi_accessible_get_component_iface(window)) {
        atspi_component_grab_focus(component, nullptr);
        g_object_unref(component);
      }
      int visited = 0;
      target = find_control(window, kind, name, 0, visited);
    }
    release(windows);
  }
  release(applications);
  if (!target) return false;

  AtspiAction* action = atspi_accessible_get_action_iface(target);
  GError* error = nullptr;
  const bool done = action && atspi_action_get_n_actions(action, nullptr) > 0 && atspi_action_do_action(action, 0, &error);
  if (action) g_object_unref(action);
  g_object_unref(target);
  if (done) return true;
  std::string message = error ? error->message : "the control has no action";
  g_clear_error(&error);
  return err(std::move(message));
}

}  // namespace voro::platform::linux_adapter
