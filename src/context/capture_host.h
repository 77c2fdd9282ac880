#pragma once
// The application's side of the screen-context engine: the engine registered as the shared ContextHandle, the
// desktop's window list and screen behind it, the capture probe, the "voro://context-degraded" event and the
// assistant state the notch shows.
//
//   auto host = context::install_capture_host(app, {.windows = ..., .screen = ..., .ocr_helper = ...});
//   context::configure(*host);                         // opens the engine, starts capture when permitted
//   // The commands reach the host through the registry: app.states.get<context::CaptureHost>().

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "context/commands.h"
#include "ipc/app_handle.h"
#include "platform/foreground.h"
#include "platform/screen_capture.h"

namespace voro::context {

inline constexpr std::string_view kContextDegradedEvent = "voro://context-degraded";

struct CapturePorts {
  std::shared_ptr<platform::WindowList> windows;
  std::shared_ptr<platform::ScreenCapture> screen;
  std::string ocr_helper;  // absolute path; empty when there is none
  // The notch's assistant state once the notch registered it, else null.
  std::function<AssistantState*(ipc::App&)> assistant_state;
};

// Registers the host, the window list (for frontmost_foreground_app) and the screen (for screenshots of ask and
// act) unless they are registered, and answers the registered host.
std::shared_ptr<CaptureHost> install_capture_host(ipc::App& app, CapturePorts ports);

// The application and window in front now, for callers that hold no monitor; none before a host is installed.
std::optional<platform::ForegroundApp> frontmost_foreground_app(const ipc::App& app);

}  // namespace voro::context
