#pragma once
// The scripts the shell injects at the top of every page of the application's own origin, and the script it runs
// to hand one event to a page.
//
// The bridge has two halves. The channel half runs in a script world of its own (kBridgeWorldName), where page
// script can neither reach nor change anything: only there is the web view's message handler (kMessageHandlerName)
// registered, and only there is the web view's token, so no getter, prototype or replaced global of the page sees
// it. It stamps each call with the token and with the frame it runs in (main frame or not, its origin), which the
// router checks. The page half runs with the page's own scripts and defines `window.__VORO_IPC__` = { invoke,
// setEventSink } as the web interface expects it; it hands each call to the channel half as a DOM event on the
// page's document, which a frame inside the page (another document) cannot reach.

#include <string>
#include <string_view>

namespace voro::platform::desktop {

inline constexpr std::string_view kMessageHandlerName = "voro";
inline constexpr std::string_view kBridgeWorldName = "voro-bridge";

// The half that holds the token and the message handler; injected into the kBridgeWorldName world.
std::string bridge_channel_script(std::string_view token);
// The half the page calls; injected with the page's own scripts.
std::string bridge_page_script();

// Calls the page's event sink with the event and its payload (JSON text); a page without a sink drops it.
std::string event_delivery_script(std::string_view event, std::string_view payload_json);

}  // namespace voro::platform::desktop
