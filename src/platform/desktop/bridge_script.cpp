#include "platform/desktop/bridge_script.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace voro::platform::desktop {
namespace {

// The two halves speak through these events of the page's document. A call carries its id, then the command as a
// JSON string and the arguments as JSON text, each on a line of its own; its reply the call's id, a line break and
// the router's reply text as it came. Neither half reads the other's JSON: each text is read once, by the router or
// by the page half.
//
// Each half sends through one event object of its own, given the next text with initCustomEvent: a new event per
// call would cost a wrapper in each world and its collection later. An event cannot be sent again while it is being
// delivered, so a call made from inside that delivery (a listener of the page's) gets an event of its own.
constexpr std::string_view kCallEvent = "voro-ipc-call";
constexpr std::string_view kReplyEvent = "voro-ipc-reply";

// Runs in the bridge's own world, so the page's scripts cannot change the globals it uses or read what it builds.
// It sends the router its stamp (the token, a space and the origin of the document it runs in) on a line of its
// own, then the page's call as the page wrote it: the call's JSON lines hold no line break, so they cannot change
// the stamp.
constexpr std::string_view kChannelTemplate = R"js((() => {{
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[{handler}];
  // A frame inside the page gets no channel: only the top-level page speaks for the window.
  if (!channel || window.top !== window) return;
  // Once per document, whose origin cannot change.
  const stamp = {token} + ' ' + location.origin;
  const post = channel.postMessage.bind(channel);
  const reply = new CustomEvent({reply_event});
  let replying = false;
  const answer = (id, text) => {{
    const detail = id + '\n' + text;
    if (replying) {{
      document.dispatchEvent(new CustomEvent({reply_event}, {{ detail }}));
      return;
    }}
    replying = true;
    try {{
      reply.initCustomEvent({reply_event}, false, false, detail);
      document.dispatchEvent(reply);
    }} finally {{
      replying = false;
    }}
  }};
  document.addEventListener({call_event}, (event) => {{
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const cut = detail.indexOf('\n');
    if (cut <= 0) return;
    const id = detail.slice(0, cut);
    post(stamp + detail.slice(cut))
      .then((text) => answer(id, text), (error) => answer(id, JSON.stringify({{ ok: false, error: String(error) }})));
  }});
}})();)js";

// The globals are captured when the script runs, before any page script: a page that later replaces
// JSON.stringify, Promise or the document's event methods cannot see or change the replies of other callers.
constexpr std::string_view kPageTemplate = R"js((() => {{
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__VORO_IPC__')) return;
  const root = document;
  const dispatch = EventTarget.prototype.dispatchEvent.bind(root);
  const NativeCustomEvent = CustomEvent;
  const initEvent = CustomEvent.prototype.initCustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const NativePromise = Promise;
  const NativeNumber = Number;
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
    const id = NativeNumber(apply(slice, detail, [0, cut]));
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
  const call = new NativeCustomEvent({call_event});
  let calling = false;
  const send = (detail) => {{
    if (calling) {{
      dispatch(new NativeCustomEvent({call_event}, {{ detail }}));
      return;
    }}
    calling = true;
    try {{
      apply(initEvent, call, [{call_event}, false, false, detail]);
      dispatch(call);
    }} finally {{
      calling = false;
    }}
  }};
  const invoke = (command, args) =>
    new NativePromise((resolve, reject) => {{
      const id = ++next;
      const detail = id + '\n' + stringify(command) + '\n' + stringify(args === undefined ? {{}} : args);
      keep(id, {{ resolve, reject }});
      send(detail);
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
