#include "team/onboarding_commands.h"

#include <algorithm>
#include <chrono>

#include "base/log.h"
#include "base/random.h"
#include "session/session_hooks.h"
#include "session/session_renewal.h"
#include "client/session_tokens.h"
#include "team/day_view_handoff.h"
#include "team/onboarding_window.h"

namespace voro::team {
namespace {

constexpr std::string_view kOnboardingCommandsLogTarget = "voro_desktop_lib::onboarding";

// The seams to the shell's surface gate and ask services; a seam not filled yet has nothing to do.
Result<void, std::string> apply_surface(ipc::App& app) {
  return app.apply_surface ? app.apply_surface(app) : Result<void, std::string>{};
}

Result<void, std::string> ensure_ask_services(ipc::App& app) {
  return app.ensure_ask_services ? app.ensure_ask_services(app) : Result<void, std::string>{};
}

std::uint64_t epoch_ms(const Clock& clock) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall_now().time_since_epoch());
  return since_epoch.count() > 0 ? static_cast<std::uint64_t>(since_epoch.count()) : 0;
}

// A finish keeps the membership's pending hand-off as it is; one already seen is not offered again.
std::optional<OnboardingHandoff> handoff_for_finish(OnboardingState& state, const std::string& key,
                                                    const Clock& clock, bool requires_explicit_dismiss) {
  if (auto pending = pending_handoff_for(state, key)) return pending;
  if (state.seen_notch_handoffs.contains(key)) return std::nullopt;
  OnboardingHandoff handoff{new_uuid_v4(), epoch_ms(clock), std::nullopt, requires_explicit_dismiss};
  state.pending_notch_handoffs.emplace(key, handoff);
  return handoff;
}

// The account finishing: the one in memory, else the keychain's.
std::optional<std::string> finishing_user(const OnboardingIdentity& session) {
  if (session.user_id) return session.user_id;
  const auto token = client::load_session_token();
  if (!token) return std::nullopt;
  return client::auth_status_from_token(*token).user_id;
}

bool complete_for_session(const OnboardingState& state) {
  const OnboardingIdentity session = session_identity();
  return is_complete_for_user(state, session.team_user_key, session.user_id);
}

}  // namespace

OnboardingStatus get_onboarding_status(OnboardingHandle& onboarding) {
  const OnboardingIdentity session = session_identity();
  return onboarding.with_state([&](const OnboardingState& state) { return status_of(state, session); });
}

Result<std::uint8_t, std::string> set_onboarding_step(ipc::App& app, OnboardingHandle& onboarding,
                                                      const Clock& clock, std::uint8_t step, bool completed,
                                                      bool handoff_requires_explicit_dismiss) {
  std::optional<OnboardingHandoff> handoff;
  auto stored = onboarding.with_state([&](OnboardingState& state) -> Result<std::uint8_t, std::string> {
    state.step = std::min(step, kLastOnboardingStep);
    if (completed) {
      const OnboardingIdentity session = session_identity();
      const auto user_id = finishing_user(session);
      if (!user_id) return err(std::string(kSignInBeforeFinishingText));
      // The membership needs the session in memory: a keychain token alone names no team the user is in now.
      if (!session.team_user_key) return err(std::string(kTeamSessionNotReadyText));
      mark_complete_for_user(state, session.team_user_key, *user_id);
      handoff = handoff_for_finish(state, *session.team_user_key, clock, handoff_requires_explicit_dismiss);
    }
    if (auto saved = onboarding.save(state); !saved) return err(std::move(saved.error()));
    OnboardingHandle::emit_status(*app.events.get(), state);
    return state.step;
  });
  if (stored && client::has_account_session()) {
    if (const auto preload = client::session_hooks(app).preload_notch) preload(app);
  }
  if (stored && handoff) emit_handoff_pending(*app.events.get(), *handoff);
  return stored;
}

net::Task<Result<OnboardingStatus, std::string>> continue_onboarding(net::Runtime& runtime, ipc::App& app,
                                                                    OnboardingHandle& onboarding) {
  if (auto fresh = co_await client::ensure_fresh_session(runtime); !fresh) co_return err(std::string(kSignInFirstText));
  const auto token = client::load_session_token(runtime.clock());
  const client::AuthStatus status = token ? client::auth_status_from_token(*token, runtime.clock()) : client::AuthStatus{};
  if (!status.has_account) co_return err(std::string(kSignInFirstText));
  if (auto moved = advance_after_sign_in(app, onboarding, status); !moved) co_return err(std::move(moved.error()));
  const OnboardingIdentity session = session_identity();
  co_return onboarding.with_state([&](const OnboardingState& state) {
    return OnboardingStatus{state.step, is_complete_for_user(state, session.team_user_key, status.user_id)};
  });
}

Result<OnboardingStatus, std::string> sync_onboarding_permissions(ipc::App& app, OnboardingHandle& onboarding) {
  std::optional<Result<OnboardingStatus, std::string>> unfinished;
  onboarding.with_state([&](const OnboardingState& state) {
    if (complete_for_session(state)) return;
    // The identity is read again: a sign-in may have finished since the first look.
    const bool complete = complete_for_session(state);
    if (complete) {
      if (auto started = ensure_ask_services(app); !started) {
        unfinished = err(std::move(started.error()));
        return;
      }
    }
    unfinished = OnboardingStatus{state.step, complete};
  });
  if (unfinished) return std::move(*unfinished);
  (void)apply_surface(app);
  return get_onboarding_status(onboarding);
}

Result<void, std::string> enter_app_after_auth(ipc::App& app, std::optional<bool> signed_in) {
  if (signed_in == false || !is_onboarding_complete(app)) return {};
  if (!signed_in.has_value() && !client::has_account_session()) {
    log::warn(kOnboardingCommandsLogTarget, "enter_app_after_auth skipped: no account session in keychain");
    return {};
  }
  return apply_surface(app);
}

Result<void, std::string> mark_playbook_skipped(OnboardingHandle& onboarding) {
  const auto key = session_identity().team_user_key;
  return onboarding.with_state([&](OnboardingState& state) {
    if (key) insert_key(state.playbook_skipped_team_users, *key);
    return onboarding.save(state);
  });
}

Result<void, std::string> reset_onboarding(ipc::App& app, OnboardingHandle& onboarding,
                                           OnboardingHandoffSnapshotHandle& snapshots) {
  const OnboardingState initial = initial_onboarding_state();
  onboarding.with_state([&](OnboardingState& state) { state = initial; });
  if (auto saved = onboarding.save(initial); !saved) return saved;
  snapshots.with_snapshot([](std::optional<OnboardingHandoffSnapshot>& snapshot) { snapshot.reset(); });
  OnboardingHandle::emit_status(*app.events.get(), initial);
  return open_onboarding_window(app);
}

}  // namespace voro::team
