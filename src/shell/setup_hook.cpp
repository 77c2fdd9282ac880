#include "shell/setup_hook.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "ask/gateway.h"
#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/device_id.h"
#include "base/log.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "dictation/dictation_commands.h"
#include "dictation/stream_commands.h"
#include "feature_flags/feature_flags.h"
#include "live/call_stream_commands.h"
#include "live/meeting_window.h"
#include "net/oneshot.h"
#include "notch/notch_startup.h"
#include "services/app_prefs.h"
#include "services/app_prefs_commands.h"
#include "services/updater.h"
#include "session/session_keeper.h"
#include "session/session_renewal.h"
#include "shell/app.h"
#include "team/invite_links.h"
#include "team/onboarding.h"
#include "team/onboarding_window.h"

namespace voro::shell {
namespace {

constexpr std::string_view kTarget = "voro_desktop_lib::core";

using Outcome = Result<void, std::string>;
using RestoreResult = Result<bool, std::string>;

// The program's web-view windows as the start-up cuts see them; none without a desktop.
class ShellAppWindows final : public platform::AppWindows {
 public:
  explicit ShellAppWindows(ipc::App& app) : app_(app) {}
  bool has_window(std::string_view label) override { return app_.desktop && app_.desktop->windows().exists(label); }
  Result<void, std::string> hide(std::string_view label) override { return app_.desktop->windows().hide(label); }
  Result<void, std::string> close(std::string_view label) override { return app_.desktop->windows().close(label); }

 private:
  ipc::App& app_;
};

// The files the program rewrites whole. A write cut short by a crash or a kill leaves a temporary sibling that
// nothing else would ever remove.
void remove_interrupted_state_writes() {
  for (const std::string_view name : {services::kPreferencesFileName, services::kUpdaterFileName,
                                      team::kOnboardingFileName, kDeviceIdFileName}) {
    remove_interrupted_writes(app_support_path(name));
  }
}

Outcome check_identity(const ipc::App& app) {
  const std::string_view configured = app.context->package.identifier;
  if (configured == client::kProductionAppIdentifier) return {};
  return err(fmt::format("runtime bundle identifier {} does not match compiled identity {}", configured,
                         client::kProductionAppIdentifier));
}

// The stored feature list rules the flags of the first surface; anything unreadable keeps the defaults.
void apply_stored_features() {
  if (!client::SessionStore::load()) return;
  if (auto features = client::SessionStore::load_features()) services::set_enabled(*features);
}

// The restore, waited for at most kRestoreWaitLimit; a restore still running when the wait ends goes on by itself
// and its answer is dropped. True when an account session was restored.
bool restore_within_limit(ipc::App& app, net::Runtime& runtime) {
  // The limit is set before the restore starts: anything the restore does (a request sent, an answer awaited) then
  // happens while the limit runs, and a test clock moved on seeing that request cannot pass before the limit exists.
  const auto deadline = runtime.deadline_after(kRestoreWaitLimit);
  auto [sender, receiver] = net::make_oneshot<RestoreResult>();
  runtime.spawn([&runtime, sender = std::move(sender)]() mutable -> net::Task<void> {
    (void)sender.try_send(co_await client::restore_session(runtime));
  });
  const auto outcome = runtime.block_on(
      [&receiver, token = deadline.token()]() -> net::Task<std::optional<RestoreResult>> {
        co_return co_await receiver.receive(token);
      });
  if (!outcome) {
    log::warn(kTarget, "session restore timed out; continuing with cached session");
  } else if (!*outcome) {
    log::warn(kTarget, "session restore failed", {{"error", outcome->error()}});
  } else if (**outcome) {
    log::info(kTarget, "session restored from keychain");
    ask::sync_gateway_session(app);
    return true;
  }
  (void)client::load_session_token();
  return false;
}

// Onboarding's state first, then the first surface; a surface that cannot be shown stops start-up.
Outcome show_onboarding_if_needed(ipc::App& app) {
  team::register_onboarding_state(app);
  team::install_onboarding_close(app);
  return apply_surface(app);
}

// A restore that did not succeed in time is tried once more without a limit; a session found then promotes the
// surface.
void start_deferred_promotion(ipc::App& app, net::Runtime& runtime) {
  runtime.spawn([&app, &runtime]() -> net::Task<void> {
    auto restored = co_await client::restore_session(runtime);
    if (!restored || !*restored) co_return;
    ask::sync_gateway_session(app);
    auto surfaced = co_await runtime.run_blocking([&app] { return apply_surface(app); });
    if (!surfaced) log::warn(kTarget, "deferred surface promotion failed", {{"error", surfaced.error()}});
  });
}

}  // namespace

Outcome setup(ipc::App& app, SetupPorts ports) {
  if (auto identity = check_identity(app); !identity) return identity;
  if (auto service = client::initialize_session_service(client::kProductionAppIdentifier); !service) {
    return err(service.error().text());
  }
  apply_stored_features();
  remove_interrupted_state_writes();
  app.states.manage(services::configure_preferences(ports.windows));
  install_surface_gate(app, std::move(ports.engine));
  if (auto notch = notch::start_notch(app); !notch) return notch;
  live::configure_meeting(app, ports.windows);
  if (auto ask = ask::configure(app, ports.runtime); !ask) return ask;
  ShellAppWindows optional_windows(app);
  services::apply_surface_cuts(optional_windows);
  register_initial_states(app.states);
  dictation::install_dictation_stream_hooks(app);
  dictation::install_dictation_session_hooks(app);
  live::install_call_stream_session_hooks(app);
  live::install_meeting_session_hook(app);
  const bool restored = restore_within_limit(app, ports.runtime);
  team::install_invite_links(app, ports.runtime);
  if (auto surfaced = show_onboarding_if_needed(app); !surfaced) return surfaced;
  if (!restored) start_deferred_promotion(app, ports.runtime);
  // The task may run late on a loaded machine: a sign-in that comes first must not be renewed from under it.
  ports.runtime.spawn([&app, &runtime = ports.runtime, boundary = client::account_boundary_generation()] {
    return client::bootstrap_features_if_unknown(runtime, app, boundary);
  });
  client::start_session_keeper(ports.runtime);
  if (ports.start_updater) ports.start_updater(app);
  return {};
}

}  // namespace voro::shell
