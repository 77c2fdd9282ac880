#include "shell/app.h"

#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "act/act_commands.h"
#include "actions/typing.h"
#include "ask/ask.h"
#include "ask/gateway.h"
#include "audio/audio_commands.h"
#include "base/log.h"
#include "calls/call_state.h"
#include "client/session_store.h"
#include "crm/active_contact.h"
#include "crm/navigation.h"
#include "crm/pending_targets.h"
#include "dictation/dictation_commands.h"
#include "dictation/stream_commands.h"
#include "live/call_stream_commands.h"
#include "live/meeting_context.h"
#include "live/speaker_timeline.h"
#include "notch/guide.h"
#include "notch/hotkeys.h"
#include "notch/notch_startup.h"
#include "platform/headless_shell.h"
#include "platform/linux/atspi_ui_elements.h"
#include "platform/linux/dbus_notifier.h"
#include "platform/linux/gio_applications.h"
#include "platform/linux/linux_content_protection.h"
#include "platform/linux/linux_call_evidence.h"
#include "platform/linux/pulse_input_activity.h"
#include "platform/linux/x11_app_activity.h"
#include "platform/linux/x11_screen_capture.h"
#include "platform/linux/x11_window_list.h"
#include "platform/linux/xtest_key_strokes.h"
#include "notch/assistant_state.h"
#include "notch/notch_app_state.h"
#include "shell/setup_hook.h"
#include "shell/surface_gate.h"
#include "shell/startup_thread.h"
#include "shell/wake_sources.h"
#include "webapp/window_declarations.h"

namespace voro::shell {
namespace {

constexpr std::string_view kAppLogTarget = "voro_desktop_lib::core";

}  // namespace

void register_initial_states(ipc::StateRegistry& states) {
  audio::register_audio_states(states);
  // The notch's page may load before the engine starts (behind onboarding): it reads "no call" until the detector
  // that the engine starts on this same state says otherwise.
  states.emplace<calls::SharedCallState>();
  states.emplace<calls::MicOwnerFlag>();
  states.emplace<live::MeetingState>();
  live::register_call_stream_states(states);
  states.emplace<live::SpeakerTimeline>();
  dictation::register_dictation_stream_state(states);
  dictation::register_dictation_session(states);
  states.emplace<crm::ActiveContactSlot>();
  states.emplace<crm::PendingAppSection>();
  states.emplace<crm::PendingReview>();
  states.emplace<crm::PendingReviewQueueFilter>();
  states.emplace<crm::PendingContact>();
  states.emplace<crm::PendingCallPage>();
  states.emplace<crm::PendingNotchRecords>();
  // An ask answer that points at the screen flies the guide there.
  states.emplace<ask::GuideFlight>(ask::GuideFlight{notch::fly_to_target});
}

std::shared_ptr<notch::NotchEnvironment> program_notch_environment(platform::Pointer& pointer, net::Runtime& runtime) {
  return std::make_shared<notch::NotchEnvironment>(notch::NotchEnvironment{
      .clock = system_clock(),
      .pointer = pointer,
      .allowed = notch::notch_gate_open,
      .start_thread = notch::start_named_thread,
      .register_hotkeys = notch::register_notch_hotkeys,
      .restore_session = notch::session_restorer(runtime),
      .open_contacts = [](ipc::App& app) { return crm::open_notch_records(app, "contacts", std::nullopt); },
      .sync_gateway_session = ask::sync_gateway_session,
  });
}

int run_app(const ContextBuilder& build_context, const SetupHook& hook, const EventLoop& loop) {
  ipc::App app;
  auto context = run_on_startup_thread("gen-context", kContextThreadStackBytes,
                                       [&] { app.context = build_context(); });
  if (!context) {
    const auto& failure = context.error();
    const std::string line =
        failure.kind == StartupThreadError::Kind::Spawn
            ? fmt::format("unable to create thread with 8MiB stack: {}\n", failure.detail)
            : fmt::format("the generated application context failed during creation: {}\n", failure.detail);
    std::fputs(line.c_str(), stderr);
    return kBuildFailureExitStatus;
  }
  if (auto built = hook(app); !built) {
    std::fputs(fmt::format("error while building Voro: {}\n", built.error()).c_str(), stderr);
    return kBuildFailureExitStatus;
  }
  loop(app);
  notch::stop_notch(app);
  return 0;
}

void handle_run_event(ipc::App& app, const platform::RunEvent& event) {
  switch (event.kind) {
    case platform::RunEvent::Kind::OpenUrls:
      for (const auto& url : event.urls) {
        if (app.handle_deep_link_url) app.handle_deep_link_url(app, url);
      }
      break;
    case platform::RunEvent::Kind::Reopen:
      if (!app.restore_primary_window) break;
      if (auto restored = app.restore_primary_window(app); !restored) {
        log::warn(kAppLogTarget, "failed to restore primary window on app reopen", {{"error", restored.error()}});
      }
      break;
  }
}

namespace {

// The notch's assistant state as screen context sets it.
class NotchAssistantState final : public context::AssistantState {
 public:
  explicit NotchAssistantState(ipc::App& app) : app_(app) {}
  Result<void, std::string> set_voro_state(VoroState state) override { return notch::set_voro_state(app_, state); }

 private:
  ipc::App& app_;
};

// Confirmed local plans act on this desktop: keys through XTest, applications through GIO, controls through
// `elements`, notifications over D-Bus. The adapters live as long as the process.
std::function<Result<void, std::string>(ipc::App&)> configure_act_on_this_desktop(platform::UiElements& elements) {
  return [&elements](ipc::App& app) {
    static platform::linux_adapter::XTestKeyStrokes keys;
    static platform::linux_adapter::GioApplications applications;
    static platform::linux_adapter::DbusNotifier notifier;
    actions::ActionPorts ports;
    ports.clock = &system_clock();
    ports.keys = &keys;
    ports.applications = &applications;
    ports.elements = &elements;
    ports.notifier = &notifier;
    if (const auto input = app.states.get<actions::InputPorts>()) actions::bind_typing_actions(ports, *input);
    return act::configure(app, std::move(ports));
  };
}

}  // namespace

context::CapturePorts capture_ports(std::shared_ptr<platform::WindowList> windows,
                                    std::shared_ptr<platform::ScreenCapture> screen) {
  return context::CapturePorts{
      .windows = std::move(windows),
      .screen = std::move(screen),
      .ocr_helper = VORO_OCR_HELPER,
      .assistant_state = [](ipc::App& app) -> context::AssistantState* {
        if (!app.states.get<notch::NotchAppState>()) return nullptr;
        app.states.manage(std::make_shared<NotchAssistantState>(app));
        return app.states.get<NotchAssistantState>().get();
      },
  };
}

std::function<Result<void, std::string>(ipc::App&)> configure_ask_and_context_on(net::Runtime& runtime,
                                                                                 context::CapturePorts capture) {
  return [&runtime, capture = std::move(capture)](ipc::App& app) -> Result<void, std::string> {
    if (auto ask = ask::configure(app, runtime); !ask) return ask;
    return context::configure(*context::install_capture_host(app, capture));
  };
}

EnginePorts program_engine_ports(net::Runtime& runtime, platform::UiElements& elements) {
  auto windows = std::make_shared<platform::linux_adapter::X11WindowList>();
  auto evidence = std::make_shared<platform::linux_adapter::LinuxCallEvidence>(
      [title = std::make_shared<platform::linux_adapter::X11FrontmostTitle>()] { return (*title)(); },
      [windows] { return windows->window_list(); });
  EnginePorts ports;
  ports.start_detection =
      detect_calls_with(std::move(evidence), std::make_shared<platform::linux_adapter::PulseInputActivityMonitor>());
  ports.configure_ask_and_context = configure_ask_and_context_on(
      runtime, capture_ports(std::move(windows),
                             std::make_shared<platform::linux_adapter::X11ScreenCapture>()));
  ports.configure_guide = notch::configure_guide;
  ports.configure_act = configure_act_on_this_desktop(elements);
  ports.start_wake_sources =
      start_wake_sources_with(std::make_shared<platform::linux_adapter::X11AppActivityWatcher>(), runtime);
  return ports;
}

void end_live_sessions(ipc::App& app) {
  constexpr auto kExitLimit = std::chrono::seconds(3);
  if (const auto dictation = app.states.get<dictation::DictationStreamState>()) {
    if (!dictation::end_streams_at_exit(*dictation, kExitLimit)) {
      log::warn(kAppLogTarget, "live dictation did not end before exit");
    }
  }
}

int run_headless() {
  // The loop takes charge of the termination signals before the work starts: one that comes during start-up ends
  // the loop as soon as it runs.
  platform::HeadlessShell shell;
  log::info(kAppLogTarget, "starting Voro");
  std::optional<net::Runtime> runtime(std::in_place);
  platform::linux_adapter::LinuxContentProtection windows(webapp::window_labels());
  platform::linux_adapter::AccessibilityHelper accessibility(platform::linux_adapter::accessibility_helper_beside_program());
  platform::linux_adapter::AtspiUiElements elements(accessibility);
  const auto hook = [&](ipc::App& app) {
    return setup(app, SetupPorts{.runtime = *runtime,
                                 .windows = windows,
                                 .engine = program_engine_ports(*runtime, elements),
                                 .start_updater = {}});
  };
  return run_app(webapp::build_context, hook, [&](ipc::App& app) {
    shell.run_until_terminated();
    log::info(kAppLogTarget, "Voro stopped");
    stop_call_detection(app);
    end_live_sessions(app);
    client::abandon_keychain_calls();
    runtime.reset();
  });
}

}  // namespace voro::shell
