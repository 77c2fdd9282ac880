#include "platform/desktop/bridge_script.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace voro::platform::desktop {
namespace {

// The globals are captured when the script runs, before any page script: a page that later replaces
// JSON.stringify or Promise cannot see the token or the replies.
constexpr std::string_view kBridgeTemplate = R"js((() => {{
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[{handler}];
  if (!channel || Object.prototype.hasOwnProperty.call(window, '__VORO_IPC__')) return;
  const token = {token};
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const NativePromise = Promise;
  let sink = null;
  const invoke = (command, args) =>
    new NativePromise((resolve) => resolve(post(stringify({{ token, command, args: args === undefined ? {{}} : args }}))))
      .then((text) => {{
        const reply = parse(text);
        if (reply.ok) return reply.value;
        throw reply.error;
      }});
  const setEventSink = (next) => {{
    sink = typeof next === 'function' ? next : null;
  }};
  Object.defineProperty(window, '__VORO_IPC__', {{ value: Object.freeze({{ invoke, setEventSink }}) }});
  Object.defineProperty(window, '__VORO_IPC_EVENT__', {{
    value: (event, payload) => {{
      if (sink) sink(event, payload);
    }}
  }});
}})();)js";

std::string json_string(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string bridge_script(std::string_view token) {
  return fmt::format(kBridgeTemplate, fmt::arg("handler", json_string(kMessageHandlerName)),
                     fmt::arg("token", json_string(token)));
}

std::string event_delivery_script(std::string_view event, std::string_view payload_json) {
  return fmt::format("window.__VORO_IPC_EVENT__ && window.__VORO_IPC_EVENT__({}, {});",
                     json_string(event), payload_json);
}

}  // namespace voro::platform::desktop
