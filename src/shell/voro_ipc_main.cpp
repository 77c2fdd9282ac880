// voro-ipc: the dispatcher and every registered subsystem behind JSON lines on standard input and output, with
// the fake platform (see shell/ipc_driver.h). Log records are not initialised, so standard output carries
// nothing but answers and events.
//
//   voro-ipc [--real-audio]    --real-audio captures through the sound server instead of the scripted fake

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "act/act_commands.h"
#include "actions/typing.h"
#include "base/clock.h"
#include "client/session_store.h"
#include "ipc/runtime_spawner.h"
#include "net/http_client.h"
#include "net/runtime.h"
#include "notch/notch_environment.h"
#include "notch/notch_startup.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_call_evidence.h"
#include "platform/fake/fake_content_protection.h"
#include "platform/fake/fake_desktop_actions.h"
#include "platform/fake/fake_file_dialog.h"
#include "platform/fake/fake_focused_element.h"
#include "platform/fake/fake_input_activity.h"
#include "platform/fake/fake_desktop_shell.h"
#include "platform/fake/fake_keychain.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_pointer.h"
#include "platform/fake/fake_process_control.h"
#include "platform/fake/fake_workspace.h"
#include "platform/linux/pulse_audio_capture.h"
#include "services/update_loop.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/ipc_driver.h"
#include "shell/setup_hook.h"
#include "webapp/generated_context.h"

namespace {

using namespace voro;

}  // namespace

int main(int argc, char** argv) {
  // A reader that closed standard output ends the answers, never the program.
  std::signal(SIGPIPE, SIG_IGN);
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
  platform::linux_adapter::PulseAudioCapture real_audio;
  const bool use_real_audio = argc > 1 && std::strcmp(argv[1], "--real-audio") == 0;
  platform::AudioCapturePort& audio = use_real_audio ? static_cast<platform::AudioCapturePort&>(real_audio)
                                                     : static_cast<platform::AudioCapturePort&>(fake_audio);
  platform::fake::FakeAccessibility accessibility;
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
  platform::fake::FakeWorkspace workspace;
  platform::fake::FakeFocusedElement focused;
  platform::fake::FakePasteboard pasteboard;
  platform::fake::FakeKeyStrokes keys;
  const shell::CommandPorts ports{audio, accessibility, windows,  process,   system_clock(), runtime,
                                  files, workspace,     focused, pasteboard, keys};
  if (auto registered = shell::register_commands(commands, ports); !registered) {
    std::fprintf(stderr, "voro-ipc: %s\n", registered.error().c_str());
    return 1;
  }

  // The declared windows on the fake desktop; this thread is its main thread.
  auto desktop = std::make_shared<platform::fake::FakeDesktopShell>();
  for (const auto& declaration : app.context->windows) (void)desktop->fake_windows.create(declaration);
  app.desktop = desktop;
  platform::fake::FakePointer pointer;
  app.states.manage(shell::program_notch_environment(pointer, runtime));
  // Call detection runs on evidence that never shows a call.
  const shell::EnginePorts engine{
      .start_detection = shell::detect_calls_with(std::make_shared<platform::fake::FakeCallEvidence>(),
                                                  std::make_shared<platform::fake::FakeInputActivityMonitor>()),
      .configure_ask_and_context = shell::configure_ask_and_context_on(runtime),
  };
  const auto register_updater = [&](ipc::App& built) {
    // Registered but not started: a scripted session sees update events only for checks it asks for.
    built.states.manage(std::make_shared<services::Updater>(
        services::program_updater_setup(*built.context, *built.events, services::http_get_via(http), process)));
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
  actions::bind_typing_actions(act_ports, {pasteboard, keys, system_clock()});
  if (auto act = act::configure(app, std::move(act_ports)); !act) {
    std::fprintf(stderr, "voro-ipc: %s\n", act.error().c_str());
    return 1;
  }

  shell::IpcDriver driver(commands, writer);
  driver.run_on_main_thread(std::cin, *desktop);
  notch::stop_notch(app);
  return 0;
}
