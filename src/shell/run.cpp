#include "shell/run.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include <gtk/gtk.h>

#include "base/app_paths.h"
#include "base/clock.h"
#include "base/log.h"
#include "client/session_sign_out_owed.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "ipc/runtime_spawner.h"
#include "net/http_client.h"
#include "notch/guide.h"
#include "notch/hover.h"
#include "notch/notch_environment.h"
#include "notch/notch_startup.h"
#include "platform/linux/accessibility_trust.h"
#include "platform/linux/atspi_focused_element.h"
#include "platform/linux/atspi_ui_elements.h"
#include "platform/linux/desktop_settings.h"
#include "platform/linux/desktop_application.h"
#include "platform/linux/accessibility_bridge.h"
#include "platform/linux/desktop_buses.h"
#include "platform/linux/gdk_displays.h"
#include "platform/linux/gtk_desktop_shell.h"
#include "platform/linux/gtk_file_dialog.h"
#include "platform/linux/linux_call_evidence.h"
#include "platform/linux/linux_content_protection.h"
#include "platform/linux/linux_permissions.h"
#include "platform/linux/linux_process_control.h"
#include "platform/linux/no_script_runner.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/secret_service_keychain.h"
#include "platform/linux/session_connection.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_screen_capture.h"
#include "platform/linux/x11_window_list.h"
#include "platform/linux/x11_pointer.h"
#include "platform/linux/x11_workspace.h"
#include "platform/linux/xtest_key_strokes.h"
#include "services/update_loop.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/setup_hook.h"
#include "shell/surface_gate.h"
#include "webapp/window_declarations.h"

namespace voro::shell {
namespace {

constexpr std::string_view kRunLogTarget = "voro_desktop_lib::core";
// In the data folder; held by the running instance.
constexpr std::string_view kInstanceLockFileName = "instance.lock";
// How long each desktop bus may take to answer at start-up.
constexpr std::chrono::milliseconds kBusAnswerLimit{1500};

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The windows' events for tasks that can outlive them: the updater's checks run until the runtime stops, after
// the windows are gone. Once closed, events reach nobody; close() waits for an event being handed over.
class EventsUntilClosed final : public platform::EventEmitter {
 public:
  explicit EventsUntilClosed(platform::EventEmitter& windows) : windows_(&windows) {}

  void close() {
    std::lock_guard lock(mutex_);
    windows_ = nullptr;
  }
  Result<void, std::string> emit(std::string_view event, const platform::WebJson& payload) override {
    std::lock_guard lock(mutex_);
    return windows_ != nullptr ? windows_->emit(event, payload) : Result<void, std::string>{};
  }
  Result<void, std::string> emit_to(std::string_view window, std::string_view event,
                                    const platform::WebJson& payload) override {
    std::lock_guard lock(mutex_);
    return windows_ != nullptr ? windows_->emit_to(window, event, payload) : Result<void, std::string>{};
  }

 private:
  std::mutex mutex_;
  platform::EventEmitter* windows_;
};

// The updater's state for the commands, restored at once; its checks run only in a build that carries the key
// that signs updates.
void start_program_updater(ipc::App& app, platform::EventEmitter& events, const net::HttpClient& http,
                           platform::ProcessControl& process, net::Runtime& runtime) {
  auto updater = std::make_shared<services::Updater>(
      services::program_updater_setup(*app.context, events, services::http_get_via(http), process));
  app.states.manage(updater);
  if (app.context->updater.pubkey.empty()) {
    updater->start();
  } else {
    services::start_updater(*updater, runtime);
  }
}

// The commands the pages send, handed to the dispatcher with the page's resolver itself: the dispatcher's answer
// is the shell's reply, so nothing is wrapped or written out on the way.
platform::CommandHandler dispatch_through(ipc::Dispatcher& commands) {
  return [&commands](platform::IpcInvocation call, platform::IpcResolver resolve) {
    commands.dispatch(ipc::Invocation{std::move(call.command), std::move(call.args),
                                      ipc::CallingWindow{std::move(call.window_label)}, std::move(resolve)});
  };
}

int run_desktop(std::span<char* const> args, const DesktopHook& on_windows_built) {
  using platform::linux_adapter::DesktopApplication;
  DesktopApplication application(kAppIdentifier, app_support_path(kInstanceLockFileName));
  auto deep_links = platform::linux_adapter::deep_links_in(args.subspan(1));
  switch (application.start(deep_links)) {
    case DesktopApplication::Start::Forwarded:
      log::info(kRunLogTarget, "Voro is already running; handed over to it");
      return 0;
    case DesktopApplication::Start::AlreadyRunning:
      log::warn(kRunLogTarget,
                "Voro is already running but cannot be reached on the session bus; not starting it again");
      return 0;
    case DesktopApplication::Start::Primary:
      break;
  }
  log::info(kRunLogTarget, "starting Voro");
  platform::linux_adapter::PulseAudioCapture audio;
  platform::linux_adapter::X11AccessibilityTrust accessibility;
  // Built with the application's windows below; a panel asked for before then has no window to stay above.
  std::weak_ptr<platform::linux_adapter::GtkDesktopShell> shell;
  platform::linux_adapter::GtkFileDialog files([&shell](std::string_view label) -> GtkWindow* {
    const auto windows = shell.lock();
    return windows ? windows->gtk_window(label) : nullptr;
  });
  platform::linux_adapter::X11Workspace workspace;
  // Other programs' fields and controls are read and clicked by the accessibility helper, in a process of its own:
  // the toolkit's bridge shows this process's own windows on the accessibility bus through the same library.
  platform::linux_adapter::AccessibilityHelper accessibility_helper(
      platform::linux_adapter::accessibility_helper_beside_program());
  platform::linux_adapter::AtspiFocusedElement focused(accessibility_helper);
  platform::linux_adapter::AtspiUiElements elements(accessibility_helper);
  platform::linux_adapter::X11Clipboard pasteboard;
  platform::linux_adapter::XTestKeyStrokes keys;
  // Exit and relaunch end the event loop; run() then answers the status they asked for.
  int exit_status = 0;
  platform::linux_adapter::LinuxProcessControl process([&exit_status](int status) {
    exit_status = status;
    DesktopApplication::quit();
  });
  std::optional<net::Runtime> runtime(std::in_place);
  const net::HttpClient http(*runtime);
  std::optional<EventsUntilClosed> update_events;
  ipc::RuntimeSpawner spawner(*runtime);
  std::unique_ptr<ipc::Dispatcher> commands;
  std::optional<platform::linux_adapter::LinuxContentProtection> windows;
  platform::linux_adapter::GdkDisplays displays;
  // In the same logical points as the toolkit's monitors and windows, which the notch's zone is worked out in.
  platform::linux_adapter::X11Pointer pointer([&displays] { return displays.scale_factor(); });
  platform::linux_adapter::NoScriptRunner scripts;
  // The diagnostics read the titles of the programs' windows, not which one is in front.
  platform::linux_adapter::X11WindowList window_list;
  platform::linux_adapter::LinuxCallEvidence call_evidence({}, [&window_list] { return window_list.window_list(); });
  platform::linux_adapter::LinuxPermissions permissions(accessibility, audio, platform::linux_adapter::screen_capture_granted,
                                                       platform::linux_adapter::open_desktop_settings);
  const auto build = [&](ipc::App& app) -> Result<void, std::string> {
    app.states.manage(program_notch_environment(pointer, *runtime));
    app.states.manage(std::make_shared<notch::GuideEnvironment>(notch::GuideEnvironment{*runtime, displays, scripts}));
    commands = std::make_unique<ipc::Dispatcher>(app, spawner);
    windows.emplace(webapp::window_labels());
    const CommandPorts ports{audio,    accessibility, *windows,   process,    system_clock(), *runtime,
                             files,    workspace,     focused,    pasteboard, keys,           permissions,
                             scripts,  call_evidence};
    if (auto registered = register_commands(*commands, ports); !registered) {
      return registered;
    }
    auto desktop = std::make_shared<platform::linux_adapter::GtkDesktopShell>(
        app.context, dispatch_through(*commands), platform::linux_adapter::default_gtk_shell_options());
    if (auto created = desktop->create_declared_windows(); !created) return created;
    if (on_windows_built) on_windows_built(*desktop);
    shell = desktop;
    app.desktop = desktop;
    app.events = desktop;
    // A monitor or scale that changes at run time moves the notch's zone with it.
    displays.on_change([&app] { notch::notch_screen_changed(app); });
    return setup(app, SetupPorts{
                          .runtime = *runtime,
                          .windows = *windows,
                          .engine = program_engine_ports(*runtime, elements),
                          .start_updater =
                              [&](ipc::App& built) {
                                start_program_updater(built, update_events.emplace(*desktop), http, process, *runtime);
                              },
                      });
  };
  const int status = run_app(webapp::build_context, build, [&](ipc::App& app) {
    application.run([&app](const platform::RunEvent& event) { handle_run_event(app, event); },
                    std::move(deep_links));
    log::info(kRunLogTarget, "Voro stopped");
    displays.on_change(nullptr);
    stop_call_detection(app);
    notch::stop_notch(app);
    // The windows go first, then the runtime stops while the application its tasks use still exists.
    if (update_events) update_events->close();
    app.desktop.reset();
    app.events = std::make_shared<platform::NoWindowEmitter>();
    end_live_sessions(app);
    client::abandon_keychain_calls();
    runtime.reset();
  });
  return status != 0 ? status : exit_status;
}

}  // namespace

int run(int argc, char** argv, const DesktopHook& on_windows_built) {
  log::init();
  const bool display = has_display();
  // Before the keychain's first read and the toolkit: both would wait without end on a bus that hangs.
  const auto buses = platform::linux_adapter::settle_desktop_buses(kBusAnswerLimit, display);
  if (buses.bridge_later) platform::linux_adapter::prepare_late_accessibility_bridge();
  // The shared bus connection is made here, before the keychain's thread asks for it: it reports its closing to
  // the main loop of the thread that made it, and the bus can only be followed across a restart from here.
  platform::linux_adapter::session_connection().connection();
  // The session is kept in the desktop's Secret Service from the first moment anything reads it. The user's answer
  // to its unlock prompt, like a bus that comes back, is the moment to read the session or clear one signed out of.
  client::install_keychain(
      std::make_shared<platform::linux_adapter::SecretServiceKeychain>([] { client::keychain_may_answer_again(); }));
  // A bus that comes back brings its keyring: the moment to read the session, or clear one signed out of.
  platform::linux_adapter::session_connection().watch([](GDBusConnection* bus) {
    if (bus != nullptr) client::keychain_may_answer_again();
  });
  client::keep_owed_sign_out_in(app_support_path(client::kSignOutOwedFileName));
  // Read once, off the main thread, and served from memory from then on: no command waits on the store.
  client::load_stored_session_in_background();
  if (display) {
    // Global shortcuts, focus and the clipboard need X11; under Wayland the X11 compatibility server provides it.
    gdk_set_allowed_backends("x11,*");
    // The toolkit's accessibility bridge shows the windows and their pages to screen readers (desktop_buses.h
    // starts the toolkit without it when the accessibility bus does not answer, and it comes up once the bus does).
    if (gtk_init_check(&argc, &argv)) {
      if (buses.bridge_later) platform::linux_adapter::bring_up_accessibility_bridge_when_the_bus_answers();
      return run_desktop({argv, static_cast<std::size_t>(argc)}, on_windows_built);
    }
    log::warn(kRunLogTarget, "the display could not be opened; running without windows");
  }
  return run_headless();
}

}  // namespace voro::shell
