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
//
// A call makes no promise of its own: it returns the one `then` derives from the handler's, settled by two
// functions made once. `then` builds that promise with the constructor the handler's promise names, which the page
// could otherwise choose through Promise.prototype.constructor or Promise[Symbol.species] and so see and change
// every reply; an own `constructor` of undefined makes it the built-in Promise. Fewer objects per call leave the
// page's collector less to do.
constexpr std::string_view kBridgeTemplate = R"js((() => {{
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[{handler}];
  if (!channel || window.top !== window || Object.prototype.hasOwnProperty.call(window, '__VORO_IPC__')) return;
  // Once per document, whose origin cannot change.
  const stamp = {token} + ' ' + location.origin + '\n';
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const thenOf = Function.prototype.call.bind(Promise.prototype.then);
  const rejected = Promise.reject.bind(Promise);
  const define = Object.defineProperty;
  // Without a prototype: a descriptor's fields are read through it, and a page's Object.prototype.get would turn
  // the descriptor into a getter of the page's.
  const noConstructor = Object.freeze({{ __proto__: null, value: undefined }});
  const NativeString = String;
  const settle = (text) => {{
    const reply = parse(text);
    if (reply.ok) return reply.value;
    throw reply.error;
  }};
  const fail = (error) => {{
    throw NativeString(error);
  }};
  let sink = null;
  const invoke = (command, args) => {{
    let replied;
    try {{
      replied = post(stamp + stringify(command) + '\n' + stringify(args === undefined ? {{}} : args));
    }} catch (error) {{
      return rejected(error);
    }}
    define(replied, 'constructor', noConstructor);
    return thenOf(replied, settle, fail);
  }};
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
