// voro-ipc: the dispatcher and every registered subsystem behind JSON lines on standard input and output, with
// the fake platform (see shell/ipc_driver.h). Log records are not initialised, so standard output carries
// nothing but answers and events.
//
//   voro-ipc [--real-audio] [--real-input]
//     --real-audio   captures through the sound server instead of the scripted fake
//     --real-input   dictation and act use the X server named by DISPLAY (its clipboard, keys and windows) and
//                    the accessibility bus, with accessibility granted

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "act/act_commands.h"
#include "actions/typing.h"
#include "base/clock.h"
#include "base/write_signals.h"
#include "client/session_store.h"
#include "ipc/runtime_spawner.h"
#include "net/http_client.h"
#include "net/runtime.h"
#include "notch/guide.h"
#include "notch/notch_environment.h"
#include "notch/notch_startup.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_app_activity.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_call_evidence.h"
#include "platform/fake/fake_content_protection.h"
#include "platform/fake/fake_desktop_actions.h"
#include "platform/fake/fake_file_dialog.h"
#include "platform/fake/fake_focused_element.h"
#include "platform/fake/fake_input_activity.h"
#include "platform/fake/fake_desktop_shell.h"
#include "platform/fake/fake_displays.h"
#include "platform/fake/fake_keychain.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_pointer.h"
#include "platform/fake/fake_process_control.h"
#include "platform/fake/fake_window_list.h"
#include "platform/fake/fake_workspace.h"
#include "platform/linux/accessibility_trust.h"
#include "platform/linux/atspi_focused_element.h"
#include "platform/linux/desktop_settings.h"
#include "platform/linux/linux_permissions.h"
#include "platform/linux/no_script_runner.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_screen_capture.h"
#include "platform/linux/x11_workspace.h"
#include "platform/linux/xtest_key_strokes.h"
#include "services/update_loop.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/ipc_driver.h"
#include "shell/setup_hook.h"
#include "shell/surface_gate.h"
#include "shell/wake_sources.h"
#include "sign_in/browser_sign_in.h"
#include "webapp/generated_context.h"

namespace {

using namespace voro;

bool has_flag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that closed standard output ends the answers, never the program.
  treat_write_signals_as_errors();
  std::ios::sync_with_stdio(false);
  // Reading standard input must not flush standard output behind the writer's lock (see LineWriter).
  std::cin.tie(nullptr);

  shell::LineWriter writer(std::cout);
  ipc::App app;
  app.events = std::make_shared<shell::JsonLinesEmitter>(writer);
  // The session lives in an in-memory keychain: a scripted session signs in and persists without touching the
  // user's own keychain.
  client::install_keychain(std::make_shared<platform::fake::FakeKeychain>());

  platform::fake::FakeAudioCapture fake_audio;
  // Only made when asked for: it watches the sound server from the start.
  std::optional<platform::linux_adapter::PulseAudioCapture> real_audio;
  if (has_flag(argc, argv, "--real-audio")) real_audio.emplace();
  platform::AudioCapturePort& audio = real_audio ? static_cast<platform::AudioCapturePort&>(*real_audio)
                                                 : static_cast<platform::AudioCapturePort&>(fake_audio);
  const bool use_real_input = has_flag(argc, argv, "--real-input");
  platform::fake::FakeAccessibility fake_accessibility;
  platform::linux_adapter::X11AccessibilityTrust real_trust;
  platform::AccessibilityPort& accessibility = use_real_input
                                                   ? static_cast<platform::AccessibilityPort&>(real_trust)
                                                   : static_cast<platform::AccessibilityPort&>(fake_accessibility);
  platform::fake::FakeContentProtection windows;
  platform::fake::FakeProcessControl process;
  net::Runtime runtime;
  net::HttpClient http(runtime);
  app.context = webapp::build_context();
  ipc::RuntimeSpawner spawner(runtime);
  ipc::Dispatcher commands(app, spawner);
  // No file is ever picked in a scripted session: every panel answers as if cancelled.
  platform::fake::FakeFileDialog files;
  // Dictation sees no application in front, is not trusted for accessibility and pastes into a clipboard of its
  // own, so its answers are the same on every machine.
  platform::fake::FakeWorkspace fake_workspace;
  platform::fake::FakeFocusedElement fake_focused;
  platform::fake::FakePasteboard fake_pasteboard;
  platform::fake::FakeKeyStrokes fake_keys;
  std::optional<platform::linux_adapter::X11Workspace> real_workspace;
  std::optional<platform::linux_adapter::X11Clipboard> real_clipboard;
  std::optional<platform::linux_adapter::XTestKeyStrokes> real_keys;
  // The accessibility helper is built beside this driver too (where the package puts it beside the program).
  platform::linux_adapter::AccessibilityHelper accessibility_helper(
      platform::linux_adapter::accessibility_helper_beside_program());
  std::optional<platform::linux_adapter::AtspiFocusedElement> real_focused;
  if (use_real_input) {
    real_focused.emplace(accessibility_helper);
    real_workspace.emplace();
    real_clipboard.emplace();
    real_keys.emplace();
  }
  platform::Workspace& workspace = use_real_input ? static_cast<platform::Workspace&>(*real_workspace)
                                                  : static_cast<platform::Workspace&>(fake_workspace);
  platform::FocusedElement& focused = use_real_input ? static_cast<platform::FocusedElement&>(*real_focused)
                                                      : static_cast<platform::FocusedElement&>(fake_focused);
  platform::Pasteboard& pasteboard = use_real_input ? static_cast<platform::Pasteboard&>(*real_clipboard)
                                                    : static_cast<platform::Pasteboard&>(fake_pasteboard);
  platform::KeyStrokes& keys = use_real_input ? static_cast<platform::KeyStrokes&>(*real_keys)
                                              : static_cast<platform::KeyStrokes&>(fake_keys);
  // The permission rows read what this machine allows, as the program does, with this session's accessibility.
  platform::linux_adapter::NoScriptRunner scripts;
  platform::linux_adapter::LinuxPermissions permissions(accessibility, audio, platform::linux_adapter::screen_capture_granted,
                                                       platform::linux_adapter::open_desktop_settings);
  // The call-detection diagnostics see a quiet machine, as call detection does here.
  platform::fake::FakeCallEvidence call_evidence;
  const shell::CommandPorts ports{audio, accessibility, windows,  process,    system_clock(), runtime,
                                  files, workspace,     focused,  pasteboard, keys,           permissions,
                                  scripts, call_evidence};
  if (auto registered = shell::register_commands(commands, ports); !registered) {
    std::fprintf(stderr, "voro-ipc: %s\n", registered.error().c_str());
    return 1;
  }

  // The declared windows on the fake desktop; this thread is its main thread. It has no browser: a link opened
  // there would be said to open and never come back, and a browser sign-in would wait for it for ever.
  auto desktop = std::make_shared<platform::fake::FakeDesktopShell>();
  desktop->refuses_urls = std::string(client::kNoDesktopForBrowser);
  for (const auto& declaration : app.context->windows) (void)desktop->fake_windows.create(declaration);
  app.desktop = desktop;
  platform::fake::FakePointer pointer;
  app.states.manage(shell::program_notch_environment(pointer, runtime));
  // One display the size of the fake desktop's monitor.
  platform::fake::FakeDisplays displays({platform::DisplayGeometry{1920, 1080, {0, 0, 1920, 1080}}});
  app.states.manage(std::make_shared<notch::GuideEnvironment>(notch::GuideEnvironment{runtime, displays, scripts}));
  // Call detection runs on evidence that never shows a call.
  const shell::EnginePorts engine{
      .start_detection = shell::detect_calls_with(std::make_shared<platform::fake::FakeCallEvidence>(),
                                                  std::make_shared<platform::fake::FakeInputActivityMonitor>()),
      // No window is ever in front, but the screen is the real one, so the capture probe tells what it would.
      .configure_ask_and_context = shell::configure_ask_and_context_on(
          runtime, shell::capture_ports(std::make_shared<platform::fake::FakeWindowList>(),
                                        std::make_shared<platform::linux_adapter::X11ScreenCapture>())),
      .configure_guide = notch::configure_guide,
      // No desktop to watch; the pre-arm reads the calendar as the program does.
      .start_wake_sources =
          shell::start_wake_sources_with(std::make_shared<platform::fake::FakeAppActivityWatcher>(), runtime),
  };
  const auto register_updater = [&](ipc::App& built) {
    // Registered but not started: a scripted session sees update events only for checks it asks for.
    built.states.manage(std::make_shared<services::Updater>(
        services::program_updater_setup(*built.context, *built.events.get(), services::http_get_via(http), process)));
  };
  if (auto started = shell::setup(app, {.runtime = runtime, .windows = windows, .engine = engine,
                                        .start_updater = register_updater});
      !started) {
    std::fprintf(stderr, "voro-ipc: %s\n", started.error().c_str());
    return 1;
  }

  // Act is set up at start here, on a desktop whose keys, applications, controls and notifications are fakes; it
  // pastes through dictation's clipboard.
  platform::fake::FakeApplications applications;
  platform::fake::FakeUiElements elements;
  platform::fake::FakeNotifier notifier;
  actions::ActionPorts act_ports;
  act_ports.clock = &system_clock();
  act_ports.keys = &keys;
  act_ports.applications = &applications;
  act_ports.elements = &elements;
  act_ports.notifier = &notifier;
  if (const auto input = app.states.get<actions::InputPorts>()) actions::bind_typing_actions(act_ports, *input);
  if (auto act = act::configure(app, std::move(act_ports)); !act) {
    std::fprintf(stderr, "voro-ipc: %s\n", act.error().c_str());
    return 1;
  }

  shell::IpcDriver driver(commands, writer);
  driver.run_on_main_thread(std::cin, *desktop);
  shell::stop_call_detection(app);
  notch::stop_notch(app);
  shell::end_live_sessions(app);
  return 0;
}
