#include "platform/desktop/bridge_script.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace voro::platform::desktop {
namespace {

// A call is posted as three lines: the stamp (the token, a space and the document's origin), the command as a
// JSON string and the arguments as JSON text. JSON text holds no raw line break, so what the page passes cannot
// reach into the stamp's line. The reply is the router's text, read once here.
//
// Everything the bridge calls later is captured now, before any page script runs: a page that later replaces
// JSON, Promise, Function.prototype or the handler's postMessage neither sees the token nor changes the replies of
// other callers. The token sits in this closure only; no object, property or function text the page can reach
// holds it.
constexpr std::string_view kBridgeTemplate = R"js((() => {{
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[{handler}];
  if (!channel || window.top !== window || Object.prototype.hasOwnProperty.call(window, '__VORO_IPC__')) return;
  // Once per document, whose origin cannot change.
  const stamp = {token} + ' ' + location.origin + '\n';
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const NativePromise = Promise;
  const then = Promise.prototype.then;
  const apply = Reflect.apply;
  const NativeString = String;
  let sink = null;
  const invoke = (command, args) =>
    new NativePromise((resolve, reject) => {{
      const message = stamp + stringify(command) + '\n' + stringify(args === undefined ? {{}} : args);
      apply(then, post(message), [
        (text) => {{
          let reply = null;
          try {{
            reply = parse(text);
          }} catch (error) {{
            reject(error);
            return;
          }}
          if (reply.ok) resolve(reply.value);
          else reject(reply.error);
        }},
        (error) => reject(NativeString(error))
      ]);
    }});
  const setEventSink = (handler) => {{
    sink = typeof handler === 'function' ? handler : null;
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
