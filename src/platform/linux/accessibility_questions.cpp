#include "platform/linux/accessibility_questions.h"

#include <utility>

namespace voro::platform {

namespace json = protocol::json;

const json::RecordDesc& describe(json::Tag<FocusFields>) {
  static const json::RecordDesc desc = json::record<FocusFields>("FocusFields", {
      json::defaulted<&FocusFields::bundle_id>("bundle_id"),
      json::defaulted<&FocusFields::app_name>("app_name"),
      json::defaulted<&FocusFields::window_title>("window_title"),
      json::defaulted<&FocusFields::role>("role"),
      json::defaulted<&FocusFields::subrole>("subrole"),
      json::defaulted<&FocusFields::identifier>("identifier"),
      json::defaulted<&FocusFields::value>("value").secret(),
      json::defaulted<&FocusFields::selected_text>("selected_text").secret(),
      json::defaulted<&FocusFields::enabled>("enabled"),
      json::defaulted<&FocusFields::value_settable>("value_settable"),
      json::optional<&FocusFields::insertion_offset>("insertion_offset"),
  });
  return desc;
}

const json::EnumDesc& describe(json::Tag<TextEdit>) {
  static const json::EnumDesc desc = json::enumeration<TextEdit>({"done", "not_there", "not_editable"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<ElementKind>) {
  static const json::EnumDesc desc = json::enumeration<ElementKind>(
      {"link", "check_box", "menu_item", "text_field", "static_text", "radio_button", "pop_up_button", "button"});
  return desc;
}

namespace linux_adapter {

const json::RecordDesc& describe(json::Tag<ReadFocusedField>) {
  static const json::RecordDesc desc = json::record<ReadFocusedField>("ReadFocusedField", {
      json::required<&ReadFocusedField::pid>("pid"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<EditFocusedField>) {
  static const json::RecordDesc desc = json::record<EditFocusedField>("EditFocusedField", {
      json::required<&EditFocusedField::pid>("pid"),
      json::required<&EditFocusedField::offset>("offset"),
      json::required<&EditFocusedField::text>("text").secret(),
      json::required<&EditFocusedField::replacement>("replacement").secret(),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ClickControl>) {
  static const json::RecordDesc desc = json::record<ClickControl>("ClickControl", {
      json::required<&ClickControl::app>("app"),
      json::required<&ClickControl::kind>("kind"),
      json::required<&ClickControl::name>("name"),
  });
  return desc;
}

const json::UnionDesc& describe(json::Tag<HelperAsk>) {
  static const json::UnionDesc desc = json::tagged_union<HelperAsk>(
      "HelperAsk", "type", {{"read_focused_field"}, {"edit_focused_field"}, {"click_control"}});
  return desc;
}

const json::RecordDesc& describe(json::Tag<HelperQuestion>) {
  static const json::RecordDesc desc = json::record<HelperQuestion>("HelperQuestion", {
      json::required<&HelperQuestion::id>("id"),
      json::required<&HelperQuestion::ask>("ask"),
  });
  return desc;
}

const json::EnumDesc& describe(json::Tag<HelperOutcome>) {
  static const json::EnumDesc desc = json::enumeration<HelperOutcome>({"answered", "no_bus", "lost"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<HelperAnswer>) {
  static const json::RecordDesc desc = json::record<HelperAnswer>("HelperAnswer", {
      json::required<&HelperAnswer::id>("id"),
      json::required<&HelperAnswer::outcome>("outcome"),
      json::optional<&HelperAnswer::field>("field"),
      json::optional<&HelperAnswer::edit>("edit"),
      json::optional<&HelperAnswer::clicked>("clicked"),
      json::optional<&HelperAnswer::failure>("failure"),
  });
  return desc;
}

std::vector<std::string> HelperLines::add(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!too_long_) {
    const auto end = bytes.find('\n');
    const auto piece = bytes.substr(0, end);
    if (unfinished_.size() + piece.size() > kMostHelperLineBytes) {
      too_long_ = true;
      unfinished_.clear();
      break;
    }
    unfinished_.append(piece);
    if (end == std::string_view::npos) break;
    lines.push_back(std::exchange(unfinished_, {}));
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace linux_adapter
}  // namespace voro::platform
