#pragma once
// What the local actions run through: the desktop ports, the link opener, the clock that `wait` sleeps on, and the
// `paste` and `type_text` actions of the typing module.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "actions/act_error.h"
#include "base/clock.h"
#include "base/result.h"
#include "platform/desktop_actions.h"

namespace voro::actions {

// Hands a web or mail link to the user's default application; the error text when it refuses or fails.
using OpenUrl = std::function<Result<void, std::string>(std::string_view url)>;
// An action that takes the step's parameters and answers its result text.
using TextAction = std::function<Result<std::string, ActError>(const nlohmann::json& params)>;

struct ActionPorts {
  Clock* clock = nullptr;
  platform::KeyStrokes* keys = nullptr;
  platform::Applications* applications = nullptr;
  platform::UiElements* elements = nullptr;
  platform::Notifier* notifier = nullptr;
  OpenUrl open_url;  // empty without a desktop session
  TextAction paste;      // empty where the desktop offers no clipboard
  TextAction type_text;
};

}  // namespace voro::actions
