#include "actions/primitives.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "protocol/step_params.h"

namespace voro::actions {
namespace {

using Params = nlohmann::json;
using platform::ArrowKey;
using platform::ElementKind;
using platform::Key;
using platform::KeyFailure;
using platform::KeyModifiers;
using Answer = Result<std::string, ActError>;
using protocol::step_int64;
using protocol::step_number;
using protocol::step_text;

// Scroll presses and waits are bounded so a plan cannot hold the desktop for long.
constexpr std::int64_t kMostScrollPresses = 20;
constexpr std::int64_t kDefaultScrollAmount = 3;
constexpr double kShortestWait = 0.1;
constexpr double kLongestWait = 10.0;

std::string key_text(const Key& key) {
  if (const auto* arrow = std::get_if<ArrowKey>(&key)) {
    constexpr std::array<const char*, 4> kNames{"Up", "Down", "Left", "Right"};
    return kNames.at(static_cast<std::size_t>(*arrow));
  }
  if (std::holds_alternative<platform::EditingKey>(key)) return "Insert";
  std::string text;
  append_utf8(text, std::get<char32_t>(key));
  return text;
}

Result<void, ActError> press(const ActionPorts& ports, const Key& key, KeyModifiers modifiers) {
  auto pressed = ports.keys->press(key, modifiers);
  if (pressed) return {};
  if (pressed.error().kind == KeyFailure::Kind::kNoKey) {
    return err(ActError::exec(fmt::format("keyboard shortcut: no key for {}", key_text(key))));
  }
  return err(ActError::exec(pressed.error().message));
}

Answer wait(const Params& params, const ActionPorts& ports) {
  // std::clamp keeps the bounds for the huge values JSON allows (1e308); a NaN cannot be read from JSON.
  const double seconds = std::clamp(step_number(params, "seconds").value_or(1.0), kShortestWait, kLongestWait);
  ports.clock->sleep_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds)));
  return fmt::format("Waited {:.1f}s", seconds);
}

Answer scroll(const Params& params, const ActionPorts& ports) {
  const std::string direction = step_text(params, "direction").value_or("down");
  const std::int64_t amount = step_int64(params, "amount").value_or(kDefaultScrollAmount);
  static constexpr std::array<std::pair<std::string_view, ArrowKey>, 4> kDirections{{
      {"up", ArrowKey::kUp}, {"down", ArrowKey::kDown}, {"left", ArrowKey::kLeft}, {"right", ArrowKey::kRight}}};
  const auto* found = std::find_if(kDirections.begin(), kDirections.end(),
                                   [&](const auto& entry) { return entry.first == direction; });
  if (found == kDirections.end()) {
    return err(ActError::invalid_params(fmt::format("unknown scroll direction: {}", direction)));
  }
  // Compared before negating, so the smallest 64-bit value cannot overflow.
  const std::int64_t presses =
      amount < -kMostScrollPresses || amount > kMostScrollPresses ? kMostScrollPresses : (amount < 0 ? -amount : amount);
  for (std::int64_t i = 0; i < presses; ++i) {
    if (auto pressed = press(ports, found->second, {}); !pressed) return err(pressed.error());
  }
  return fmt::format("Scrolled {} {} times", direction, amount);
}

Answer open_app(const Params& params, const ActionPorts& ports) {
  const auto app = step_text(params, "app");
  if (!app) return err(ActError::invalid_params("open_app requires 'app' param"));
  auto opened = ports.applications->open(*app);
  if (!opened) return err(ActError::exec(fmt::format("open app: {}", opened.error())));
  if (!*opened) return err(ActError::exec(fmt::format("open app: no application named {}", *app)));
  return fmt::format("Opened {}", *app);
}

Answer open_url(const Params& params, const ActionPorts& ports) {
  const auto url = step_text(params, "url");
  if (!url) return err(ActError::invalid_params("open_url requires 'url' param"));
  const std::string lowered = ascii_lower(*url);
  if (!lowered.starts_with("https://") && !lowered.starts_with("http://")) {
    return err(ActError::invalid_params(fmt::format("only http/https URLs allowed, got: {}", *url)));
  }
  if (!ports.open_url) return err(ActError::exec("open url: no desktop session"));
  if (auto opened = ports.open_url(*url); !opened) {
    return err(ActError::exec(fmt::format("open url: {}", opened.error())));
  }
  return fmt::format("Opened {} in default browser", *url);
}

// Shortcuts of the user's automation app have no counterpart here, and a program of that name found on the
// search path is not ours to start.
Answer run_shortcut(const Params& params, const ActionPorts&) {
  if (!step_text(params, "name")) return err(ActError::invalid_params("run_shortcut requires 'name' param"));
  return err(ActError::exec("shortcuts run: not available on this system"));
}

Answer notification(const Params& params, const ActionPorts& ports) {
  const std::string title = step_text(params, "title").value_or("Voro");
  const auto message = step_text(params, "message");
  if (!message) return err(ActError::invalid_params("notification requires 'message' param"));
  ports.notifier->notify(title, *message);
  return fmt::format("Sent notification: {} — {}", title, *message);
}

struct ElementClass {
  ElementKind kind;
  std::string_view name;  // as the result text names it
};

ElementClass element_class(std::string_view role) {
  static constexpr std::array<std::tuple<std::string_view, std::string_view, ElementClass>, 7> kRoles{{
      {"link", "AXLink", {ElementKind::kLink, "link"}},
      {"checkbox", "AXCheckBox", {ElementKind::kCheckBox, "checkbox"}},
      {"menu item", "AXMenuItem", {ElementKind::kMenuItem, "menu item"}},
      {"text field", "AXTextField", {ElementKind::kTextField, "text field"}},
      {"static text", "AXStaticText", {ElementKind::kStaticText, "static text"}},
      {"radio button", "AXRadioButton", {ElementKind::kRadioButton, "radio button"}},
      {"pop up button", "AXPopUpButton", {ElementKind::kPopUpButton, "pop up button"}},
  }};
  for (const auto& [plain, role_name, found] : kRoles) {
    if (role == plain || role == role_name) return found;
  }
  return {ElementKind::kButton, "button"};
}

Answer click_element(const Params& params, const ActionPorts& ports) {
  const auto element = step_text(params, "element");
  if (!element) return err(ActError::invalid_params("click_element requires 'element' param"));
  const ElementClass type = element_class(step_text(params, "a11y_role").value_or("AXButton"));
  const std::string app = step_text(params, "app").value_or("System Events");
  auto clicked = ports.elements->click(app, type.kind, *element);
  if (!clicked) return err(ActError::exec(fmt::format("click: {}", clicked.error())));
  if (!*clicked) return err(ActError::exec(fmt::format("click: no {} \"{}\" in {}", type.name, *element, app)));
  return fmt::format("Clicked {} \"{}\" in {}", type.name, *element, app);
}

// "cmd"/"command" and "ctrl"/"control" both hold Control: the editing shortcuts of this desktop use it.
Result<void, ActError> add_modifier(std::string_view piece, KeyModifiers& modifiers) {
  const std::string name = ascii_lower(piece);
  if (name == "cmd" || name == "command" || name == "ctrl" || name == "control") {
    modifiers.control = true;
  } else if (name == "alt" || name == "option") {
    modifiers.alt = true;
  } else if (name == "shift") {
    modifiers.shift = true;
  } else {
    return err(ActError::invalid_params(fmt::format("unknown modifier: {}", name)));
  }
  return {};
}

Answer keyboard_shortcut(const Params& params, const ActionPorts& ports) {
  const auto keys = step_text(params, "keys");
  if (!keys) return err(ActError::invalid_params("keyboard_shortcut requires 'keys' param"));
  std::vector<std::string_view> pieces;
  std::string_view rest = *keys;
  for (auto plus = rest.find('+'); plus != std::string_view::npos; plus = rest.find('+')) {
    pieces.push_back(trim(rest.substr(0, plus)));
    rest.remove_prefix(plus + 1);
  }
  const std::string_view key = trim(rest);
  KeyModifiers modifiers;
  for (const std::string_view piece : pieces) {
    if (auto added = add_modifier(piece, modifiers); !added) return err(added.error());
  }
  // The key text is typed character by character with the modifiers held, as a keystroke of that text would.
  for (std::size_t i = 0; i < key.size();) {
    const auto decoded = decode_utf8_at(key, i);
    const char32_t character = decoded ? decoded->first : U'\uFFFD';
    i += decoded ? decoded->second : 1;
    if (auto pressed = press(ports, character, modifiers); !pressed) return err(pressed.error());
  }
  return fmt::format("Pressed {}", *keys);
}

}  // namespace

Result<std::string, ActError> dispatch(const protocol::ActionStep& step, const ActionPorts& ports) {
  using Action = Answer (*)(const Params&, const ActionPorts&);
  static constexpr std::array<std::pair<std::string_view, Action>, 8> kActions{{
      {"wait", wait},
      {"scroll", scroll},
      {"open_app", open_app},
      {"open_url", open_url},
      {"run_shortcut", run_shortcut},
      {"notification", notification},
      {"click_element", click_element},
      {"keyboard_shortcut", keyboard_shortcut},
  }};
  for (const auto& [name, action] : kActions) {
    if (step.action == name) return action(step.params, ports);
  }
  if (step.action == "paste" || step.action == "type_text") {
    const TextAction& typing = step.action == "paste" ? ports.paste : ports.type_text;
    if (!typing) return err(ActError::exec("clipboard: not available on this desktop"));
    return typing(step.params);
  }
  if (step.action == "mail_compose") {
    return err(ActError::unsupported_action("mail_compose uses dedicated MailComposer path"));
  }
  return err(ActError::unsupported_action(step.action));
}

}  // namespace voro::actions
