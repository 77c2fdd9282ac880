#pragma once
// The script the shell injects at the top of every page of the application's own origin, and the script it runs
// to hand one event to a page. The injected script defines `window.__VORO_IPC__` = { invoke, setEventSink } as the
// web interface expects it; it talks to the native side through the web view's message handler named
// kMessageHandlerName, and every message carries the web view's token so that a message sent from a frame inside
// the page (which never receives the script, and so never the token) is told apart from the page's own.

#include <string>
#include <string_view>

namespace voro::platform::desktop {

inline constexpr std::string_view kMessageHandlerName = "voro";

std::string bridge_script(std::string_view token);

// Calls the page's event sink with the event and its payload (JSON text); a page without a sink drops it.
std::string event_delivery_script(std::string_view event, std::string_view payload_json);

}  // namespace voro::platform::desktop
