#pragma once
// The day view that a finished onboarding hands to the notch. Finishing (set_onboarding_step) leaves one pending
// hand-off per membership; the onboarding page attaches the dossier it showed, the notch page finds the hand-off
// and its dossier, and acknowledges it once the user has seen it, after which that membership never gets one
// again (until onboarding is reset).
//
// Every operation needs a membership in the session held in memory. Hand-off ids from the pages are compared
// after trimming. The onboarding lock and the snapshot lock are never held together.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/event_emitter.h"
#include "protocol/precall_dossier.h"
#include "ipc/app_handle.h"
#include "team/handoff_snapshot.h"
#include "team/onboarding.h"

namespace voro::team {

inline constexpr std::string_view kOnboardingHandoffPendingEvent = "voro://onboarding-handoff-pending";
inline constexpr std::string_view kSignInBeforeOpeningDayViewText = "Sign in before opening your day view";
inline constexpr std::string_view kSignInBeforeDismissingDayViewText = "Sign in before dismissing your day view";
inline constexpr std::string_view kMissingHandoffIdText = "Missing onboarding handoff id";
inline constexpr std::string_view kNoHandoffPendingText = "No onboarding handoff is pending for the active team";
inline constexpr std::string_view kForeignHandoffText = "That onboarding handoff does not belong to the active team";

// Announces the hand-off to every window; a failure to send is ignored.
void emit_handoff_pending(platform::EventEmitter& events, const OnboardingHandoff& handoff);

// The membership's pending hand-off, or none.
Result<std::optional<OnboardingHandoff>, std::string> onboarding_handoff_peek(OnboardingHandle& onboarding);

// The dossier published for this hand-off of this membership, or none.
Result<std::optional<protocol::precall::PrecallDossierResponse>, std::string> onboarding_handoff_snapshot_peek(
    OnboardingHandle& onboarding, OnboardingHandoffSnapshotHandle& snapshots, std::string_view handoff_id);

// Attaches the dossier to the membership's pending hand-off: its meeting becomes the hand-off's event (saved),
// the dossier is held for the notch, and the hand-off is announced again.
Result<void, std::string> onboarding_handoff_publish_snapshot(ipc::App& app, OnboardingHandle& onboarding,
                                                              OnboardingHandoffSnapshotHandle& snapshots,
                                                              std::string_view handoff_id,
                                                              protocol::precall::PrecallDossierResponse dossier);

// Marks the hand-off seen (a repeat with the seen id is accepted and saved again) and drops its dossier.
Result<void, std::string> onboarding_handoff_ack(OnboardingHandle& onboarding,
                                                 OnboardingHandoffSnapshotHandle& snapshots,
                                                 std::string_view handoff_id);

}  // namespace voro::team
