#include "platform/linux/atspi_fields.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "platform/linux/atspi_refs.h"

namespace voro::platform::linux_adapter {
namespace {

// Field texts beyond this are never needed (the probe keeps 16,000 characters, at most 4 bytes each).
constexpr gint kMostCharacters = 16'000;
// A misbehaving application's tree could be endless; the search for the focus stops here.
constexpr int kMostVisited = 5'000;
constexpr int kDeepest = 64;

std::string take_text(gchar* text) {
  std::string out = text != nullptr ? to_valid_utf8(text) : "";
  g_free(text);
  return out;
}

std::vector<Ref<AtspiAccessible>> children_of(AtspiAccessible* accessible) {
  std::vector<Ref<AtspiAccessible>> children;
  const gint count = atspi_accessible_get_child_count(accessible, nullptr);
  for (gint i = 0; i < count && i < kMostVisited; ++i) {
    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, nullptr)) children.emplace_back(child);
  }
  return children;
}

// The focused descendant, depth first; the application's own Collection search is asked first (one bus call).
Ref<AtspiAccessible> find_focused(AtspiAccessible* root, int depth, int& visited) {
  if (depth > kDeepest) return nullptr;
  for (auto& child : children_of(root)) {
    if (++visited > kMostVisited) return nullptr;
    if (has_state(child.get(), ATSPI_STATE_FOCUSED)) return std::move(child);
    if (auto found = find_focused(child.get(), depth + 1, visited)) return found;
  }
  return nullptr;
}

Ref<AtspiAccessible> focused_by_collection(AtspiAccessible* window) {
  Ref<AtspiCollection> collection(atspi_accessible_get_collection_iface(window));
  if (!collection) return nullptr;
  Ref<AtspiStateSet> wanted(atspi_state_set_new(nullptr));
  atspi_state_set_add(wanted.get(), ATSPI_STATE_FOCUSED);
  Ref<AtspiMatchRule> rule(atspi_match_rule_new(wanted.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE,
                                                nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
  GArray* matches = atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                                 1, TRUE, nullptr);
  Ref<AtspiAccessible> found;
  if (matches != nullptr) {
    if (matches->len > 0) found.reset(ATSPI_ACCESSIBLE(g_object_ref(g_array_index(matches, AtspiAccessible*, 0))));
    for (guint i = 0; i < matches->len; ++i) g_object_unref(g_array_index(matches, AtspiAccessible*, i));
    g_array_free(matches, TRUE);
  }
  return found;
}

Ref<AtspiAccessible> application_of(std::int32_t pid) {
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  for (auto& application : children_of(desktop.get())) {
    if (atspi_accessible_get_process_id(application.get(), nullptr) == static_cast<guint>(pid)) return std::move(application);
  }
  return nullptr;
}

Ref<AtspiAccessible> focused_element_of(AtspiAccessible* application) {
  auto windows = children_of(application);
  // The active window first; an application that marks none is searched whole.
  std::stable_partition(windows.begin(), windows.end(),
                        [](const auto& window) { return has_state(window.get(), ATSPI_STATE_ACTIVE); });
  int visited = 0;
  for (auto& window : windows) {
    if (has_state(window.get(), ATSPI_STATE_FOCUSED)) return std::move(window);
    if (auto found = focused_by_collection(window.get())) return found;
    if (auto found = find_focused(window.get(), 0, visited)) return found;
  }
  return nullptr;
}

struct Role {
  std::string role;
  std::string subrole;
};

Role role_of(AtspiAccessible* element) {
  const AtspiRole role = atspi_accessible_get_role(element, nullptr);
  switch (role) {
    case ATSPI_ROLE_ENTRY: return {"AXTextField", ""};
    case ATSPI_ROLE_PASSWORD_TEXT: return {"AXTextField", "AXSecureTextField"};
    case ATSPI_ROLE_TEXT:
      return {has_state(element, ATSPI_STATE_MULTI_LINE) ? "AXTextArea" : "AXTextField", ""};
    case ATSPI_ROLE_DOCUMENT_WEB: return {"AXWebArea", ""};
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_GROUPING: return {"AXGroup", ""};
    default: return {take_text(atspi_accessible_get_role_name(element, nullptr)), ""};
  }
}

void read_text(AtspiAccessible* element, FocusFields& fields) {
  Ref<AtspiText> text(atspi_accessible_get_text_iface(element));
  if (!text) return;
  const gint count = atspi_text_get_character_count(text.get(), nullptr);
  if (count > 0) fields.value = take_text(atspi_text_get_text(text.get(), 0, std::min(count, kMostCharacters), nullptr));
  if (atspi_text_get_n_selections(text.get(), nullptr) > 0) {
    AtspiRange* range = atspi_text_get_selection(text.get(), 0, nullptr);
    if (range != nullptr) {
      if (range->end_offset > range->start_offset) {
        const gint end = std::min(range->end_offset, range->start_offset + kMostCharacters);
        fields.selected_text = take_text(atspi_text_get_text(text.get(), range->start_offset, end, nullptr));
        fields.insertion_offset = range->start_offset;
      }
      g_free(range);
    }
  }
  if (!fields.insertion_offset) {
    if (const gint caret = atspi_text_get_caret_offset(text.get(), nullptr); caret >= 0) fields.insertion_offset = caret;
  }
}

// Whether the element holds exactly `expected` from character `offset` on.
bool holds_at(AtspiText* text, gint offset, std::string_view expected) {
  const auto length = static_cast<gint>(scalar_count(expected));
  const gint count = atspi_text_get_character_count(text, nullptr);
  if (offset < 0 || offset + length > count) return false;
  return length == 0 || take_text(atspi_text_get_text(text, offset, offset + length, nullptr)) == expected;
}

// The accessible id, else a stand-in that stays the same for the same element: a hash of where it lives on the bus.
std::string identifier_of(AtspiAccessible* element) {
  std::string id = take_text(atspi_accessible_get_accessible_id(element, nullptr));
  if (!id.empty()) return id;
  const AtspiObject* object = ATSPI_OBJECT(element);
  const std::string bus = object->app != nullptr && object->app->bus_name != nullptr ? object->app->bus_name : "";
  const std::string path = object->path != nullptr ? object->path : "";
  return fmt::format("ax:{:x}", std::hash<std::string>{}(bus + '\n' + path));
}

// The focused element of the program with that process id.
Ref<AtspiAccessible> focused_element_in(std::int32_t pid) {
  const auto application = application_of(pid);
  if (!application) return nullptr;
  return focused_element_of(application.get());
}

}  // namespace

std::optional<FocusFields> read_focused_field(std::int32_t pid) {
  const auto element = focused_element_in(pid);
  if (!element) return std::nullopt;
  FocusFields fields;
  auto [role, subrole] = role_of(element.get());
  fields.role = std::move(role);
  fields.subrole = std::move(subrole);
  fields.identifier = identifier_of(element.get());
  read_text(element.get(), fields);
  fields.enabled = has_state(element.get(), ATSPI_STATE_ENABLED) || has_state(element.get(), ATSPI_STATE_SENSITIVE);
  fields.value_settable = has_state(element.get(), ATSPI_STATE_EDITABLE);
  return fields;
}

TextEdit edit_focused_field(const EditFocusedField& edit) {
  const auto& [pid, offset, text, replacement] = edit;
  const auto element = focused_element_in(pid);
  if (!element) return TextEdit::NotThere;
  Ref<AtspiText> readable(atspi_accessible_get_text_iface(element.get()));
  if (!readable || !holds_at(readable.get(), offset, text)) return TextEdit::NotThere;
  Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(element.get()));
  if (!editable) return TextEdit::NotEditable;
  const gint count = atspi_text_get_character_count(readable.get(), nullptr);
  const auto removed = static_cast<gint>(scalar_count(text));
  const auto added = static_cast<gint>(scalar_count(replacement));
  if (!atspi_editable_text_delete_text(editable.get(), offset, offset + removed, nullptr) ||
      (added > 0 && !atspi_editable_text_insert_text(editable.get(), offset, replacement.c_str(),
                                                     static_cast<gint>(replacement.size()), nullptr))) {
    return TextEdit::NotEditable;
  }
  // An element may answer yes and change nothing: only what it holds now says the edit took.
  if (atspi_text_get_character_count(readable.get(), nullptr) != count - removed + added ||
      !holds_at(readable.get(), offset, replacement)) {
    return TextEdit::NotEditable;
  }
  atspi_text_set_caret_offset(readable.get(), offset + added, nullptr);
  return TextEdit::Done;
}

}  // namespace voro::platform::linux_adapter
