#include "team/onboarding_state.h"

#include <algorithm>

#include <fmt/format.h>

#include "protocol/json/record.h"

namespace voro::team {

namespace json = protocol::json;

const json::RecordDesc& describe(json::Tag<OnboardingHandoff>) {
  static const json::RecordDesc desc = json::record<OnboardingHandoff>(
      "OnboardingHandoff", {
                               json::required<&OnboardingHandoff::id>("id"),
                               json::required<&OnboardingHandoff::created_at_ms>("createdAtMs"),
                               json::optional<&OnboardingHandoff::event_id>("eventId"),
                               json::defaulted<&OnboardingHandoff::requires_explicit_dismiss>(
                                   "requiresExplicitDismiss"),
                           });
  return desc;
}

// Only the step and the flag are required: every file written since the first release has them, and the keys
// added later default to empty.
const json::RecordDesc& describe(json::Tag<OnboardingState>) {
  static const json::RecordDesc desc = json::record<OnboardingState>(
      "OnboardingState",
      {
          json::defaulted<&OnboardingState::schema_version>("schema_version"),
          json::required<&OnboardingState::step>("step"),
          json::required<&OnboardingState::completed>("completed"),
          json::defaulted<&OnboardingState::completed_users>("completed_users"),
          json::defaulted<&OnboardingState::completed_team_users>("completed_team_users"),
          json::optional<&OnboardingState::active_team_user_key>("active_team_user_key").null_when_none(),
          json::optional<&OnboardingState::active_user_id>("active_user_id").null_when_none(),
          json::defaulted<&OnboardingState::playbook_skipped_team_users>("playbook_skipped_team_users"),
          json::defaulted<&OnboardingState::pending_notch_handoffs>("pending_notch_handoffs"),
          json::defaulted<&OnboardingState::seen_notch_handoffs>("seen_notch_handoffs"),
      });
  return desc;
}

const json::RecordDesc& describe(json::Tag<OnboardingStatus>) {
  static const json::RecordDesc desc = json::record<OnboardingStatus>(
      "OnboardingStatus", {
                              json::required<&OnboardingStatus::step>("step"),
                              json::required<&OnboardingStatus::completed>("completed"),
                          });
  return desc;
}

OnboardingState initial_onboarding_state() {
  OnboardingState state;
  state.schema_version = kOnboardingSchemaVersion;
  return state;
}

std::string team_user_key(std::string_view team_id, std::string_view user_id) {
  return fmt::format("{}:{}", team_id, user_id);
}

bool insert_key(std::vector<std::string>& set, const std::string& key) {
  const auto at = std::lower_bound(set.begin(), set.end(), key);
  if (at != set.end() && *at == key) return false;
  set.insert(at, key);
  return true;
}

bool contains_key(const std::vector<std::string>& set, std::string_view key) {
  return std::binary_search(set.begin(), set.end(), key, std::less<>());
}

namespace {

// Schemas 0 to 2 and schema 3 numbered the steps of longer windows; their steps 2 to 6 were all screens that
// the current window shows before finishing, which now means the permission step.
std::uint8_t step_of_long_layout(std::uint8_t step, std::uint8_t last_team_step) {
  if (step == 1) return 1;
  if (step >= 2 && step <= 6) return 5;
  if (step == 7) return 2;
  if (step >= 8 && step <= last_team_step) return 3;
  return 1;
}

std::uint8_t migrated_step(std::uint8_t schema, std::uint8_t step) {
  switch (schema) {
    case 6: return step;
    case 5: return step == 3 ? 4 : step == 4 ? 3 : step;
    case 4: return step == 4 ? 5 : step;
    case 3: return step_of_long_layout(step, 8);
    default: return step_of_long_layout(step, 10);
  }
}

}  // namespace

void migrate(OnboardingState& state) {
  if (state.schema_version >= kOnboardingSchemaVersion) {
    state.step = state.step == 0 ? kSignInStep : std::min(state.step, kLastOnboardingStep);
    return;
  }
  state.step = state.completed ? kLastOnboardingStep : migrated_step(state.schema_version, state.step);
  state.schema_version = kOnboardingSchemaVersion;
}

bool is_complete_for_user(const OnboardingState& state, const std::optional<std::string>& team_user_key,
                          const std::optional<std::string>& user_id) {
  return (team_user_key && contains_key(state.completed_team_users, *team_user_key)) ||
         (user_id && contains_key(state.completed_users, *user_id));
}

void mark_complete_for_user(OnboardingState& state, const std::optional<std::string>& team_user_key,
                            const std::string& user_id) {
  state.completed = true;
  state.step = kLastOnboardingStep;
  insert_key(state.completed_users, user_id);
  if (team_user_key) insert_key(state.completed_team_users, *team_user_key);
}

std::optional<OnboardingHandoff> pending_handoff_for(const OnboardingState& state, std::string_view key) {
  const auto found = state.pending_notch_handoffs.find(std::string(key));
  if (found == state.pending_notch_handoffs.end()) return std::nullopt;
  return found->second;
}

OnboardingStatus status_of(const OnboardingState& state, const OnboardingIdentity& identity) {
  const bool completed = is_complete_for_user(state, identity.team_user_key, identity.user_id);
  return OnboardingStatus{completed ? kLastOnboardingStep : std::min(state.step, kLastOnboardingStep), completed};
}

bool return_to_sign_in(OnboardingState& state) {
  const bool progressed = state.completed || !state.completed_users.empty() || state.step >= 2;
  if (state.step == kSignInStep || !progressed) return false;
  state.step = kSignInStep;
  return true;
}

}  // namespace voro::team
