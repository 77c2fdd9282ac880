#pragma once
// Named events from native code to the pages of the application's windows. The desktop shell implements it for
// its web views; tools and tests print or record what is sent.

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "protocol/json/raw_json.h"
#include "protocol/json/record.h"

namespace voro::platform {

// JSON on its way to the web interface: a generic value (keys sorted) or record text written in the record's
// declaration order.
using WebJson = std::variant<nlohmann::json, protocol::json::RawJson>;

// The JSON text of the value. Texts that are not valid UTF-8 are repaired rather than refused, so a value from
// outside can never stop an answer or an event from being delivered.
inline std::string web_json_text(const WebJson& value) {
  if (const auto* raw = std::get_if<protocol::json::RawJson>(&value)) return raw->text;
  return protocol::json::to_text(std::get<nlohmann::json>(value));
}

class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // To every window; a page hears it when it listens to `event`. The error text is the shell's.
  virtual Result<void, std::string> emit(std::string_view event, const WebJson& payload) = 0;
  // To the window with this label only.
  virtual Result<void, std::string> emit_to(std::string_view window, std::string_view event,
                                            const WebJson& payload) = 0;
};

// The emitter of a process that has no window: events reach nobody, which is not a failure.
class NoWindowEmitter final : public EventEmitter {
 public:
  Result<void, std::string> emit(std::string_view, const WebJson&) override { return {}; }
  Result<void, std::string> emit_to(std::string_view, std::string_view, const WebJson&) override { return {}; }
};

}  // namespace voro::platform
