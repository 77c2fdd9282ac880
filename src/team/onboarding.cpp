#include "team/onboarding.h"

#include <algorithm>

#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "protocol/json/record.h"
#include "services/state_file.h"
#include "team/handoff_snapshot.h"
#include "team/onboarding_window.h"

namespace voro::team {
namespace {

namespace json = protocol::json;

void sort_set(std::vector<std::string>& set) {
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
}

}  // namespace

OnboardingState load_onboarding_state(const std::filesystem::path& file) {
  const auto text = read_owned_file(file);
  if (!text) return initial_onboarding_state();
  auto read = json::parse<OnboardingState>(*text);
  if (!read) return initial_onboarding_state();
  OnboardingState state = std::move(*read);
  sort_set(state.completed_users);
  sort_set(state.completed_team_users);
  sort_set(state.playbook_skipped_team_users);
  migrate(state);
  return state;
}

Result<void, std::string> save_onboarding_state(const std::filesystem::path& file, const OnboardingState& state) {
  if (auto written = services::write_state_file(file, json::to_text(state)); !written) {
    return err(written.error().message());
  }
  return {};
}

OnboardingIdentity session_identity() {
  const auto token = client::memory_session_token_any();
  if (!token) return {};
  const client::AuthStatus claims = client::auth_status_from_token(*token);
  OnboardingIdentity identity{claims.user_id, std::nullopt};
  if (claims.user_id && claims.team_id) identity.team_user_key = team_user_key(*claims.team_id, *claims.user_id);
  return identity;
}

void OnboardingHandle::emit_status(platform::EventEmitter& events, const OnboardingState& state) {
  (void)events.emit(kOnboardingStepEvent, json::to_raw(status_of(state, session_identity())));
}

void OnboardingHandle::broadcast_status(platform::EventEmitter& events) {
  with_state([&](const OnboardingState& state) { emit_status(events, state); });
}

void register_onboarding_state(ipc::App& app, std::filesystem::path file) {
  OnboardingState state = load_onboarding_state(file);
  if (!client::has_account_session() && return_to_sign_in(state)) (void)save_onboarding_state(file, state);
  app.states.emplace<OnboardingHandle>(std::move(state), std::move(file));
  app.states.emplace<OnboardingHandoffSnapshotHandle>();
  install_onboarding_window_hook(app);
}

void register_onboarding_state(ipc::App& app) {
  register_onboarding_state(app, app_support_path(kOnboardingFileName));
}

bool is_onboarding_complete(const ipc::App& app) {
  const auto handle = app.states.get<OnboardingHandle>();
  if (!handle) return false;
  const OnboardingIdentity identity = session_identity();
  return handle->with_state([&](const OnboardingState& state) {
    return is_complete_for_user(state, identity.team_user_key, identity.user_id);
  });
}

Result<void, std::string> advance_after_sign_in(ipc::App& app, OnboardingHandle& handle,
                                                const client::AuthStatus& status) {
  return handle.with_state([&](OnboardingState& state) -> Result<void, std::string> {
    const OnboardingIdentity session = session_identity();
    std::optional<std::string> key;
    if (status.user_id) {
      if (status.team_id) key = team_user_key(*status.team_id, *status.user_id);
      // A file from before per-account records said only "finished": credit it to the first account that signs in.
      if (state.completed && state.completed_users.empty() && state.completed_team_users.empty()) {
        mark_complete_for_user(state, session.team_user_key, *status.user_id);
      }
    }
    if (is_complete_for_user(state, session.team_user_key, status.user_id)) return {};

    if (key && state.active_team_user_key != key) {
      state.active_team_user_key = key;
      state.active_user_id = status.user_id;
      state.step = kSignInStep;
    }
    if (state.step == kSignInStep) state.step = kSignInStep + 1;
    if (auto saved = handle.save(state); !saved) return saved;
    OnboardingHandle::emit_status(*app.events.get(), state);
    return {};
  });
}

}  // namespace voro::team
