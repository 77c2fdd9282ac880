#pragma once
// What the onboarding page asks of the native side: read and move the step, finish onboarding (which leaves the
// day-view hand-off for the notch), move on after a sign-in, leave onboarding for the notch, and start again.
//
// Each operation takes the onboarding lock for its own duration and never calls anything that takes it again
// while holding it; the hand-off event of a finish goes out after the lock is released. Every change is saved
// before its event, and a failed save ends the operation with the system's text, no event sent, the change kept
// in memory for the next save.

#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/result.h"
#include "net/runtime.h"
#include "ipc/app_handle.h"
#include "team/handoff_snapshot.h"
#include "team/onboarding.h"

namespace voro::team {

inline constexpr std::string_view kSignInBeforeFinishingText = "Sign in before finishing setup";
inline constexpr std::string_view kTeamSessionNotReadyText =
    "Your team session is not ready. Sign in again, then finish setup.";
inline constexpr std::string_view kSignInFirstText = "Sign in first";

// The status for the account signed in now: step 5 once it finished, else the stored step capped at 5.
OnboardingStatus get_onboarding_status(OnboardingHandle& onboarding);

// Stores the step (capped at 5). With `completed` the signed-in account and membership are recorded as finished,
// and the membership's day-view hand-off is kept, or made (stamped by `clock`) unless one was already seen.
// Answers the stored step.
Result<std::uint8_t, std::string> set_onboarding_step(ipc::App& app, OnboardingHandle& onboarding,
                                                      const Clock& clock, std::uint8_t step, bool completed,
                                                      bool handoff_requires_explicit_dismiss);

// After a sign-in: renews the session ("Sign in first" for any problem, or for a session without an account),
// moves onboarding on, and answers the stored step (uncapped) with the account's completion.
net::Task<Result<OnboardingStatus, std::string>> continue_onboarding(net::Runtime& runtime, ipc::App& app,
                                                                    OnboardingHandle& onboarding);

// For a finished account, applies the surface gate (its failure ignored) and answers the status. Otherwise
// answers the stored step (uncapped) and the completion, starting the ask services only when the account turned
// out finished on a second look.
Result<OnboardingStatus, std::string> sync_onboarding_permissions(ipc::App& app, OnboardingHandle& onboarding);

// Leaves onboarding for the notch when onboarding is complete: with `signed_in` true at once, with it absent
// only when an account session is stored, with it false never. The failure is the surface gate's.
Result<void, std::string> enter_app_after_auth(ipc::App& app, std::optional<bool> signed_in);

// Records that the signed-in membership skipped the playbook, and saves.
Result<void, std::string> mark_playbook_skipped(OnboardingHandle& onboarding);

// Starts onboarding again: the initial state saved, the published dossier dropped, the sign-in step announced
// and the onboarding window brought to the front. The surface shown does not change until the next gate.
Result<void, std::string> reset_onboarding(ipc::App& app, OnboardingHandle& onboarding,
                                           OnboardingHandoffSnapshotHandle& snapshots);

}  // namespace voro::team
