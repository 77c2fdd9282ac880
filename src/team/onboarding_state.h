#pragma once
// The first-run onboarding progress: which step the onboarding window is on, which accounts and which team
// memberships have finished, which memberships skipped the playbook, and the day-view hand-offs a finished
// onboarding leaves for the notch. The whole record is the content of "onboarding.json".
//
// A team-user key names one person in one team: "<team_id>:<sub>" of the session token in memory. The same
// person in another team has another key; a user id (the token's "sub") alone names the person everywhere.
//
// Nothing here locks, reads the session or touches a file: the onboarding handle does that and hands the
// signed-in identity in.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::team {

inline constexpr std::uint8_t kOnboardingSchemaVersion = 7;
inline constexpr std::uint8_t kSignInStep = 1;
inline constexpr std::uint8_t kLastOnboardingStep = 5;

// A day view the notch shows once onboarding has finished. Its keys are camelCase: the web interface reads it.
struct OnboardingHandoff {
  std::string id;  // a random version-4 UUID
  std::uint64_t created_at_ms = 0;
  std::optional<std::string> event_id;  // the calendar meeting whose dossier the day view shows
  bool requires_explicit_dismiss = false;

  bool operator==(const OnboardingHandoff&) const = default;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<OnboardingHandoff>);

// The sets are kept sorted without repeats (see insert_key); readers accept any order. A value-initialised state
// is what a file without "schema_version" reads as; a new one comes from initial_onboarding_state().
struct OnboardingState {
  std::uint8_t schema_version = 0;
  std::uint8_t step = kSignInStep;
  bool completed = false;  // the single "finished" flag of older files; set again whenever an account finishes
  std::vector<std::string> completed_users;
  std::vector<std::string> completed_team_users;
  std::optional<std::string> active_team_user_key;
  std::optional<std::string> active_user_id;
  std::vector<std::string> playbook_skipped_team_users;
  std::map<std::string, OnboardingHandoff> pending_notch_handoffs;
  std::map<std::string, std::string> seen_notch_handoffs;

  bool operator==(const OnboardingState&) const = default;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<OnboardingState>);

// The answer of the onboarding commands and the payload of "voro://onboarding-step".
struct OnboardingStatus {
  std::uint8_t step = kSignInStep;
  bool completed = false;

  bool operator==(const OnboardingStatus&) const = default;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<OnboardingStatus>);

// Who the session in memory names, as onboarding keys its records.
struct OnboardingIdentity {
  std::optional<std::string> user_id;        // the token's "sub"
  std::optional<std::string> team_user_key;  // "<team_id>:<sub>", when the token carries both claims
};

// No file, an unreadable one, or a reset: the sign-in step, nothing finished, the current schema.
OnboardingState initial_onboarding_state();

// "<team_id>:<user_id>"
std::string team_user_key(std::string_view team_id, std::string_view user_id);

// Adds `key` to a sorted set; false when it was already there.
bool insert_key(std::vector<std::string>& set, const std::string& key);
bool contains_key(const std::vector<std::string>& set, std::string_view key);

// Brings a state read from an older file to the current step numbering (the table of past layouts of the
// onboarding window), and caps the step of a current one.
void migrate(OnboardingState& state);

// Finished for this membership (`team_user_key`), or for this person in any team (`user_id`).
bool is_complete_for_user(const OnboardingState& state, const std::optional<std::string>& team_user_key,
                          const std::optional<std::string>& user_id);
// Records a finish: the flag, step 5, the user and, when there is one, the membership.
void mark_complete_for_user(OnboardingState& state, const std::optional<std::string>& team_user_key,
                            const std::string& user_id);
std::optional<OnboardingHandoff> pending_handoff_for(const OnboardingState& state, std::string_view key);

// Step 5 once finished for the signed-in account, else the stored step capped at 5.
OnboardingStatus status_of(const OnboardingState& state, const OnboardingIdentity& identity);

// With no account session at start-up the window goes back to the sign-in step whenever progress past it is
// recorded; the completion records stay and decide again after the next sign-in. True when the state changed.
bool return_to_sign_in(OnboardingState& state);

}  // namespace voro::team
