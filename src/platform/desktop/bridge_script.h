#pragma once
// The script the shell injects at the top of every top-level page of the application's own origin, and the script
// it runs to hand one event to a page.
//
// The bridge defines `window.__VORO_IPC__` = { invoke, setEventSink } as the web interface expects it. It runs
// before any script of the page and keeps, out of the page's reach, the web view's token and what it needs to post
// to the web view's message handler (kMessageHandlerName), captured before a page script could replace them. It
// stamps each call with the token and the origin of its document; the router answers nothing else. The handler is
// visible to every script of the page and its frames, but without the token what they post is refused, and a frame
// inside the page gets no bridge.

#include <string>
#include <string_view>

namespace voro::platform::desktop {

inline constexpr std::string_view kMessageHandlerName = "voro";

// The bridge of one web view, carrying its token.
std::string bridge_script(std::string_view token);

// Calls the page's event sink with the event and its payload (JSON text); a page without a sink drops it.
std::string event_delivery_script(std::string_view event, std::string_view payload_json);

}  // namespace voro::platform::desktop
