#include "shell/surface_gate.h"

#include <future>
#include <utility>

#include "base/log.h"
#include "calls/call_detector.h"
#include "calls/call_state.h"
#include "calls/event_sink.h"
#include "calls/wake_sources.h"
#include "client/session_tokens.h"
#include "crm/navigation.h"
#include "feature_flags/feature_flags.h"
#include "notch/hotkeys.h"
#include "notch/panel.h"
#include "team/onboarding.h"
#include "team/onboarding_window.h"

namespace voro::shell {
namespace {

constexpr std::string_view kSurfaceGateLogTarget = "voro_desktop_lib::core";

using Outcome = Result<void, std::string>;

struct EngineState {
  EnginePorts ports;
};

// Runs `work` on the main thread and answers its result. Window requests and the engine's one-time start both
// live there, which keeps two first starts from overlapping.
Outcome on_main(ipc::App& app, std::function<Outcome()> work) {
  const auto desktop = app.desktop.get();
  if (!desktop || desktop->is_main_thread()) return work();
  auto reply = std::make_shared<std::promise<Outcome>>();
  auto answer = reply->get_future();
  desktop->run_on_main([reply, work = std::move(work)] { reply->set_value(work()); });
  try {
    return answer.get();
  } catch (const std::future_error&) {
    // The loop ended and dropped the request unrun.
    return err(std::string("the main thread is gone"));
  }
}

Outcome run_step(const std::function<Outcome(ipc::App&)>& step, ipc::App& app) {
  return step ? step(app) : Outcome{};
}

enum class Surface { Apply, RestorePrimary };

Outcome gate(ipc::App& app, Surface surface) {
  // Both are asked, whatever the first answers.
  const bool signed_in = client::has_account_session();
  const bool onboarded = team::is_onboarding_complete(app);
  if (signed_in && onboarded) {
    team::close_onboarding_window(app);
    if (auto shown = notch::show_notch_home(app); !shown) return shown;
    if (auto started = start_voro(app); !started) {
      log::error(kSurfaceGateLogTarget,
                 surface == Surface::Apply ? "Voro core failed to start; keeping UI available"
                                           : "Voro core failed to start while restoring primary window",
                 {{"error", started.error()}});
    }
    if (surface == Surface::RestorePrimary) return crm::open_app(app, "home");
    return {};
  }
  notch::unregister_notch_hotkeys(app);
  (void)notch::hide_notch(app);
  // An account part-way through onboarding finishes it here: the notch gets ready behind it.
  if (signed_in) notch::preload_notch(app);
  if (auto opened = team::open_onboarding_window(app); !opened) return opened;
  if (surface == Surface::Apply) {
    if (auto onboarding = app.states.get<team::OnboardingHandle>()) onboarding->broadcast_status(*app.events.get());
  }
  return {};
}

Outcome start_engine(ipc::App& app) {
  if (app.states.get<CoreStarted>()) return {};
  const auto engine = app.states.get<EngineState>();
  if (!engine) return err(std::string("the background engine has no ports"));
  const EnginePorts& ports = engine->ports;
  // Screen context is one feature among many: a capture database that cannot be opened (a folder that cannot be
  // made, a full disk) leaves it off while calls are still detected, the hotkeys work and act answers. What reads
  // the screen's context (screen questions, draft replies, the capture commands) waits for it: the permission
  // checks open it again.
  if (auto context = ensure_ask_services(app); !context) {
    log::error(kSurfaceGateLogTarget, "screen context failed to start; the rest of the engine starts without it",
               {{"error", context.error()}});
  }
  if (services::is_enabled("buddy_window")) {
    if (auto guide = run_step(ports.configure_guide, app); !guide) return guide;
  }
  if (auto act = run_step(ports.configure_act, app); !act) return act;

  // The call state is registered at start-up (register_initial_states), so that pages loaded before the engine
  // read it; the detector works on that same state.
  app.states.emplace<calls::SharedCallState>();
  app.states.emplace<calls::MicOwnerFlag>();
  const EngineWiring wiring{app.states.get<calls::SharedCallState>(), app.states.get<calls::MicOwnerFlag>(),
                            std::make_shared<calls::DetectorWake>()};
  if (ports.start_detection) ports.start_detection(app, wiring);
  if (ports.start_wake_sources) ports.start_wake_sources(app, wiring);
  notch::register_notch_hotkeys(app);
  app.states.emplace<CoreStarted>();
  log::info(kSurfaceGateLogTarget, kCoreStartedLog);
  return {};
}

}  // namespace

EngineStarter detect_calls_with(std::shared_ptr<platform::CallEvidence> evidence,
                                std::shared_ptr<platform::InputActivityMonitor> input) {
  return [evidence = std::move(evidence), input = std::move(input)](ipc::App& app, const EngineWiring& wiring) {
    app.states.manage(calls::start_call_detection(std::make_shared<calls::AppEventSink>(app), wiring.calls,
                                                  wiring.mic_owner, wiring.wake, evidence));
    calls::start_input_listener(wiring.wake, *input);
  };
}

void stop_call_detection(ipc::App& app) {
  if (const auto detection = app.states.get<calls::CallDetection>()) detection->stop();
}

void install_surface_gate(ipc::App& app, EnginePorts ports) {
  app.states.manage(std::make_shared<EngineState>(EngineState{std::move(ports)}));
  app.apply_surface = apply_surface;
  app.restore_primary_window = restore_primary_window;
  app.ensure_ask_services = ensure_ask_services;
}

Outcome apply_surface(ipc::App& app) {
  return on_main(app, [&app] { return gate(app, Surface::Apply); });
}

Outcome restore_primary_window(ipc::App& app) {
  return on_main(app, [&app] { return gate(app, Surface::RestorePrimary); });
}

Outcome start_voro(ipc::App& app) {
  return on_main(app, [&app] { return start_engine(app); });
}

Outcome ensure_ask_services(ipc::App& app) {
  const auto engine = app.states.get<EngineState>();
  return engine ? run_step(engine->ports.configure_ask_and_context, app) : Outcome{};
}

}  // namespace voro::shell
