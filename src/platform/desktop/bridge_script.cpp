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
// Nor can a page change what a caller gets from the bridge's promises, awaited or followed with then, catch or
// finally. They are of a promise class of the bridge's own, frozen before any page script runs, whose prototype
// holds the built-in then, catch and finally and whose species is itself: what they derive is of the same class
// whatever the page does to Promise.prototype (its then, its constructor) or Promise[Symbol.species]. The promise
// the handler answers is moved into that class before anything is derived from it. And an object reply gets an
// own `then` of undefined, not enumerable (JSON.stringify, spread, Object.keys and for-in see the reply as
// before): settling a promise with an object reads its `then`, and one inherited from a prototype the page
// replaced (Object.prototype.then) would take the reply over.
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
  const define = Object.defineProperty;
  const freeze = Object.freeze;
  const adopt = Object.setPrototypeOf;
  // Without a prototype: a descriptor's fields are read through it, and a page's Object.prototype.get would turn
  // a descriptor into a getter of the page's.
  const fixed = (value) => freeze({{ __proto__: null, value }});
  class BridgePromise extends Promise {{
    // Not the default constructor, which could pass its arguments on through the page's array iterator.
    constructor(executor) {{
      super(executor);
    }}
  }}
  define(BridgePromise, Symbol.species, fixed(BridgePromise));
  for (const name of ['then', 'catch', 'finally']) {{
    define(BridgePromise.prototype, name, fixed(Promise.prototype[name]));
  }}
  freeze(BridgePromise.prototype);
  freeze(BridgePromise);
  const rejected = Promise.reject.bind(BridgePromise);
  const notThenable = freeze({{ __proto__: null, value: undefined, writable: true, configurable: true }});
  const NativeString = String;
  const settle = (text) => {{
    const reply = parse(text);
    if (!reply.ok) throw reply.error;
    const value = reply.value;
    if (value !== null && typeof value === 'object') define(value, 'then', notThenable);
    return value;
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
    return thenOf(adopt(replied, BridgePromise.prototype), settle, fail);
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
