#include "platform/desktop/bridge_script.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace voro::platform::desktop {
namespace {

// The two halves speak through these events of the page's document: a call carries the JSON text
// {id, command, args}, its reply the call's id, a line break and the router's reply text as it came, so a reply is
// read once, by the page half.
constexpr std::string_view kCallEvent = "voro-ipc-call";
constexpr std::string_view kReplyEvent = "voro-ipc-reply";

// Runs in the bridge's own world, so the page's scripts cannot change the globals it uses or read what it builds.
constexpr std::string_view kChannelTemplate = R"js((() => {{
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[{handler}];
  if (!channel) return;
  const token = {token};
  // Injected into the top frame only, once per document, whose origin cannot change.
  const frame = {{ main: window.top === window, origin: location.origin }};
  const post = channel.postMessage.bind(channel);
  const answer = (id, reply) => document.dispatchEvent(new CustomEvent({reply_event}, {{ detail: id + '\n' + reply }}));
  document.addEventListener({call_event}, (event) => {{
    let call = null;
    try {{
      call = typeof event.detail === 'string' ? JSON.parse(event.detail) : null;
    }} catch {{
      return;
    }}
    if (!call || typeof call.id !== 'number') return;
    post(JSON.stringify({{ token, frame, command: call.command, args: call.args }}))
      .then((reply) => answer(call.id, reply), (error) => answer(call.id, JSON.stringify({{ ok: false, error: String(error) }})));
  }});
}})();)js";

// The globals are captured when the script runs, before any page script: a page that later replaces
// JSON.stringify, Promise or the document's event methods cannot see or change the replies of other callers.
constexpr std::string_view kPageTemplate = R"js((() => {{
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__VORO_IPC__')) return;
  const root = document;
  const dispatch = EventTarget.prototype.dispatchEvent.bind(root);
  const NativeCustomEvent = CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const NativePromise = Promise;
  const waiting = new Map();
  const take = Map.prototype.get.bind(waiting);
  const keep = Map.prototype.set.bind(waiting);
  const drop = Map.prototype.delete.bind(waiting);
  let next = 0;
  let sink = null;
  const apply = Reflect.apply;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  EventTarget.prototype.addEventListener.call(root, {reply_event}, (event) => {{
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const cut = apply(indexOf, detail, ['\n']);
    const id = Number(apply(slice, detail, [0, cut]));
    const settle = take(id);
    if (!settle) return;
    drop(id);
    let reply = null;
    try {{
      reply = parse(apply(slice, detail, [cut + 1]));
    }} catch (error) {{
      settle.reject(error);
      return;
    }}
    if (reply.ok) settle.resolve(reply.value);
    else settle.reject(reply.error);
  }});
  const invoke = (command, args) =>
    new NativePromise((resolve, reject) => {{
      const id = ++next;
      const detail = stringify({{ id, command, args: args === undefined ? {{}} : args }});
      keep(id, {{ resolve, reject }});
      dispatch(new NativeCustomEvent({call_event}, {{ detail }}));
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

std::string bridge_channel_script(std::string_view token) {
  return fmt::format(kChannelTemplate, fmt::arg("handler", json_string(kMessageHandlerName)),
                     fmt::arg("token", json_string(token)), fmt::arg("call_event", json_string(kCallEvent)),
                     fmt::arg("reply_event", json_string(kReplyEvent)));
}

std::string bridge_page_script() {
  return fmt::format(kPageTemplate, fmt::arg("call_event", json_string(kCallEvent)),
                     fmt::arg("reply_event", json_string(kReplyEvent)));
}

std::string event_delivery_script(std::string_view event, std::string_view payload_json) {
  return fmt::format("window.__VORO_IPC_EVENT__ && window.__VORO_IPC_EVENT__({}, {});",
                     json_string(event), payload_json);
}

}  // namespace voro::platform::desktop
