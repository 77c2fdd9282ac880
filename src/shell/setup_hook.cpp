#include "shell/setup_hook.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ask/gateway.h"
#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/device_id.h"
#include "base/log.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "dictation/dictation_commands.h"
#include "dictation/stream_commands.h"
#include "feature_flags/feature_flags.h"
#include "live/call_status_log.h"
#include "live/call_stream_commands.h"
#include "live/meeting_window.h"
#include "net/oneshot.h"
#include "notch/notch_startup.h"
#include "services/app_prefs.h"
#include "services/app_prefs_commands.h"
#include "services/updater.h"
#include "session/session_commands.h"
#include "session/session_keeper.h"
#include "session/session_renewal.h"
#include "shell/app.h"
#include "team/invite_links.h"
#include "team/onboarding.h"
#include "team/onboarding_window.h"

namespace voro::shell {
namespace {

constexpr std::string_view kSetupHookLogTarget = "voro_desktop_lib::core";

using Outcome = Result<void, std::string>;
using RestoreResult = Result<bool, std::string>;

// How often a keychain that could not be read at start-up is asked again: a keyring that hung answers once it goes
// on, one that starts late once it is up.
constexpr std::chrono::seconds kKeychainAskAgainFirst{1};
constexpr std::chrono::seconds kKeychainAskAgainLongest{60};

// The program's web-view windows as the start-up cuts see them; none without a desktop.
class ShellAppWindows final : public platform::AppWindows {
 public:
  explicit ShellAppWindows(ipc::App& app) : app_(app) {}
  bool has_window(std::string_view label) override {
    const auto desktop = app_.desktop.get();
    return desktop && desktop->windows().exists(label);
  }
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

// What `work` answers, waited for until the deadline; none when it had not answered by then. Work still running
// then goes on by itself and its answer is dropped.
template <class T>
std::optional<T> answer_by(net::Runtime& runtime, const net::Deadline& deadline, std::function<net::Task<T>()> work) {
  auto [sender, receiver] = net::make_oneshot<T>();
  runtime.spawn([work = std::move(work), sender = std::move(sender)]() mutable -> net::Task<void> {
    (void)sender.try_send(co_await work());
  });
  return runtime.block_on([&receiver, token = deadline.token()]() -> net::Task<std::optional<T>> {
    co_return co_await receiver.receive(token);
  });
}

using StoredFeatures = std::optional<std::vector<std::string>>;

// The stored feature list rules the flags of the first surface; anything unreadable keeps the defaults. It is read
// off the main thread: a keyring that hangs holds the first window no longer than the restore's limit.
void apply_stored_features(net::Runtime& runtime, const net::Deadline& deadline) {
  const auto stored = answer_by<StoredFeatures>(runtime, deadline, [&runtime]() -> net::Task<StoredFeatures> {
    co_return co_await runtime.run_blocking(client::SessionStore::load_features);
  });
  if (!stored) {
    log::warn(kSetupHookLogTarget, "the keychain did not answer in time; the first surface has the default features");
  } else if (*stored) {
    services::set_enabled(**stored);
  }
}

// The restore, waited for until the deadline; a restore still running then goes on by itself and its answer is
// dropped. True when an account session was restored.
bool restore_within_limit(ipc::App& app, net::Runtime& runtime, const net::Deadline& deadline) {
  const auto outcome = answer_by<RestoreResult>(runtime, deadline, [&runtime]() -> net::Task<RestoreResult> {
    co_return co_await client::restore_session(runtime);
  });
  if (!outcome) {
    log::warn(kSetupHookLogTarget, "session restore timed out; continuing with cached session");
  } else if (!*outcome) {
    log::warn(kSetupHookLogTarget, "session restore failed", {{"error", outcome->error()}});
  } else if (**outcome) {
    log::info(kSetupHookLogTarget, "session restored from keychain");
    ask::sync_gateway_session(app);
    return true;
  }
  return false;
}

// Onboarding's state first, then the first surface; a surface that cannot be shown stops start-up.
Outcome show_onboarding_if_needed(ipc::App& app) {
  team::register_onboarding_state(app);
  team::install_onboarding_close(app);
  return apply_surface(app);
}

// A restore that did not succeed in time is tried once more without a limit, after the keychain could be read (a
// keyring that did not answer at start-up is asked again until it does, and at once when it may answer again: its
// bus came back, it started, or the user unlocked it); a session found then promotes the surface with its stored
// features. The pages shown meanwhile said why the session could not be read (a locked keyring): once it could be,
// they hear "auth:signed-in" and read it again, whether or not it held a session.
void start_deferred_promotion(ipc::App& app, net::Runtime& runtime) {
  runtime.spawn([&app, &runtime]() -> net::Task<void> {
    bool unread = false;
    for (auto wait = kKeychainAskAgainFirst;;) {
      const net::CancelToken back = client::next_keychain_return();
      if (co_await runtime.run_blocking(client::reload_unread_stored_session)) break;
      unread = true;
      const bool slept = co_await runtime.sleep_for(wait, back);
      wait = slept ? std::min(wait * 2, kKeychainAskAgainLongest) : kKeychainAskAgainFirst;
    }
    auto restored = co_await client::restore_session(runtime);
    if (restored && *restored) {
      log::info(kSetupHookLogTarget, "session restored from keychain after start-up");
      if (auto features = co_await runtime.run_blocking(client::SessionStore::load_features)) {
        services::set_enabled(*features);
      }
      ask::sync_gateway_session(app);
      auto surfaced = co_await runtime.run_blocking([&app] { return apply_surface(app); });
      if (!surfaced) {
        log::warn(kSetupHookLogTarget, "deferred surface promotion failed", {{"error", surfaced.error()}});
      }
    }
    if (unread || (restored && *restored)) (void)app.events->emit(client::kSignedInEvent, nlohmann::json(nullptr));
  });
}

}  // namespace

Outcome setup(ipc::App& app, SetupPorts ports) {
  if (auto identity = check_identity(app); !identity) return identity;
  live::record_call_statuses(app);
  if (auto service = client::initialize_session_service(client::kProductionAppIdentifier); !service) {
    return err(service.error().text());
  }
  // One limit for every read of the stored session before the first surface. It is set before they start: anything
  // they do (a request sent, an answer awaited) happens while it runs, and a test clock moved on seeing that request
  // cannot pass before the limit exists.
  const auto stored_session_read = ports.runtime.deadline_after(kRestoreWaitLimit);
  apply_stored_features(ports.runtime, stored_session_read);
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
  const bool restored = restore_within_limit(app, ports.runtime, stored_session_read);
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
