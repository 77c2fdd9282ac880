#include "context/capture_host.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "context/screen_ocr.h"

namespace voro::context {
namespace {

class AppCaptureHost final : public CaptureHost {
 public:
  AppCaptureHost(ipc::App& app, CapturePorts ports) : app_(app), ports_(std::move(ports)) {}

  std::shared_ptr<ContextEngine> registered_engine() override {
    const auto handle = app_.states.get<ContextHandle>();
    return handle ? handle->engine : nullptr;
  }
  void register_engine(std::shared_ptr<ContextEngine> engine) override {
    app_.states.manage(std::make_shared<ContextHandle>(ContextHandle{std::move(engine)}));
  }
  EngineSetup engine_setup() override {
    auto diagnostics = std::make_shared<EngineDiagnostics>();
    return EngineSetup{
        .monitor = std::make_shared<WindowListMonitor>(ports_.windows),
        .a11y = std::make_shared<NoAccessibilityText>(),
        .ocr = std::make_shared<ScreenOcrExtractor>(ports_.windows, ports_.screen, ports_.ocr_helper, diagnostics),
        .diagnostics = diagnostics,
    };
  }
  bool screen_recording_granted() override { return ports_.screen->available(); }
  bool probe_screen_recording(EngineDiagnostics& diagnostics) override {
    return probe_screen_capture(*ports_.screen, &diagnostics);
  }
  void emit_context_degraded() override { (void)app_.events->emit(kContextDegradedEvent, nlohmann::json(true)); }
  AssistantState* assistant_state() override {
    return ports_.assistant_state ? ports_.assistant_state(app_) : nullptr;
  }

 private:
  // The monitor keeps the window list alive for as long as the engine holds it.
  class WindowListMonitor final : public platform::ForegroundMonitor {
   public:
    explicit WindowListMonitor(std::shared_ptr<platform::WindowList> windows) : windows_(std::move(windows)) {}
    std::optional<platform::ForegroundApp> poll() override {
      return platform::foreground_app_from(windows_->frontmost_window());
    }

   private:
    std::shared_ptr<platform::WindowList> windows_;
  };

  ipc::App& app_;
  CapturePorts ports_;
};

}  // namespace

std::shared_ptr<CaptureHost> install_capture_host(ipc::App& app, CapturePorts ports) {
  auto windows = ports.windows;
  auto screen = ports.screen;
  app.states.manage<CaptureHost>(std::make_shared<AppCaptureHost>(app, std::move(ports)));
  app.states.manage<platform::WindowList>(std::move(windows));
  app.states.manage<platform::ScreenCapture>(std::move(screen));
  return app.states.get<CaptureHost>();
}

std::optional<platform::ForegroundApp> frontmost_foreground_app(const ipc::App& app) {
  const auto windows = app.states.get<platform::WindowList>();
  return windows ? platform::foreground_app_from(windows->frontmost_window()) : std::nullopt;
}

}  // namespace voro::context
