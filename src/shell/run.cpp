#include "shell/run.h"

#include <cstdlib>
#include <span>

#include <gtk/gtk.h>

#include "base/app_paths.h"
#include "base/log.h"
#include "platform/desktop/shell_plugins.h"
#include "platform/linux/desktop_application.h"
#include "platform/linux/gtk_desktop_shell.h"
#include "shell/app.h"

namespace voro::shell {
namespace {

constexpr std::string_view kTarget = "voro_desktop_lib::core";

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The answer to every program command until the command dispatcher is installed.
void answer_unknown(platform::IpcInvocation invocation, const platform::IpcResolver& resolve) {
  resolve(platform::IpcReply::error_text(platform::desktop::command_not_found(invocation.command)));
}

int run_desktop(std::span<char* const> args) {
  using platform::linux_adapter::DesktopApplication;
  DesktopApplication application(kAppIdentifier);
  auto deep_links = platform::linux_adapter::deep_links_in(args.subspan(1));
  if (application.start(deep_links) == DesktopApplication::Start::Forwarded) {
    log::info(kTarget, "Voro is already running; handed over to it");
    return 0;
  }
  log::info(kTarget, "starting Voro");
  std::shared_ptr<platform::linux_adapter::GtkDesktopShell> desktop;
  const auto build = [&desktop](App& app) -> Result<void, std::string> {
    desktop = std::make_shared<platform::linux_adapter::GtkDesktopShell>(
        app.context, answer_unknown, platform::linux_adapter::default_gtk_shell_options());
    if (auto created = desktop->create_declared_windows(); !created) return created;
    app.desktop = desktop;
    if (auto done = setup(app); !done) return done;
    // A fresh start has no session yet, so the first surface is onboarding until the surface gate decides.
    return desktop->windows().show("onboarding");
  };
  const int status = run_app(webapp::build_context, build, [&](App& app) {
    application.run([&app](const platform::RunEvent& event) { handle_run_event(app, event); },
                    std::move(deep_links));
    log::info(kTarget, "Voro stopped");
  });
  return status;
}

}  // namespace

int run(int argc, char** argv) {
  log::init();
  if (has_display()) {
    // Global shortcuts, focus and the clipboard need X11; under Wayland the X11 compatibility server provides it.
    gdk_set_allowed_backends("x11,*");
    if (gtk_init_check(&argc, &argv)) return run_desktop({argv, static_cast<std::size_t>(argc)});
    log::warn(kTarget, "the display could not be opened; running without windows");
  }
  return run_headless();
}

}  // namespace voro::shell
