#include "team/day_view_handoff.h"

#include "base/text.h"
#include "protocol/json/record.h"

namespace voro::team {
namespace {

namespace json = protocol::json;

// The hand-off held for `key`, whether its id is `id`.
bool pending_id_is(const OnboardingState& state, const std::string& key, std::string_view id) {
  const auto found = state.pending_notch_handoffs.find(key);
  return found != state.pending_notch_handoffs.end() && found->second.id == id;
}

}  // namespace

void emit_handoff_pending(platform::EventEmitter& events, const OnboardingHandoff& handoff) {
  (void)events.emit(kOnboardingHandoffPendingEvent, json::to_raw(handoff));
}

Result<std::optional<OnboardingHandoff>, std::string> onboarding_handoff_peek(OnboardingHandle& onboarding) {
  const auto key = session_identity().team_user_key;
  if (!key) return err(std::string(kSignInBeforeOpeningDayViewText));
  return onboarding.with_state([&](const OnboardingState& state) { return pending_handoff_for(state, *key); });
}

Result<std::optional<protocol::precall::PrecallDossierResponse>, std::string> onboarding_handoff_snapshot_peek(
    OnboardingHandle& onboarding, OnboardingHandoffSnapshotHandle& snapshots, std::string_view handoff_id) {
  const auto key = session_identity().team_user_key;
  if (!key) return err(std::string(kSignInBeforeOpeningDayViewText));
  const std::string_view id = trim(handoff_id);
  const bool pending = onboarding.with_state([&](const OnboardingState& state) { return pending_id_is(state, *key, id); });
  if (!pending) return std::optional<protocol::precall::PrecallDossierResponse>();
  return snapshots.with_snapshot([&](const std::optional<OnboardingHandoffSnapshot>& snapshot) {
    std::optional<protocol::precall::PrecallDossierResponse> dossier;
    if (snapshot && snapshot->team_user_key == *key && snapshot->handoff_id == id) dossier = snapshot->dossier;
    return dossier;
  });
}

Result<void, std::string> onboarding_handoff_publish_snapshot(ipc::App& app, OnboardingHandle& onboarding,
                                                              OnboardingHandoffSnapshotHandle& snapshots,
                                                              std::string_view handoff_id,
                                                              protocol::precall::PrecallDossierResponse dossier) {
  const auto key = session_identity().team_user_key;
  if (!key) return err(std::string(kSignInBeforeOpeningDayViewText));
  const std::string id(trim(handoff_id));
  if (id.empty()) return err(std::string(kMissingHandoffIdText));

  auto updated = onboarding.with_state([&](OnboardingState& state) -> Result<OnboardingHandoff, std::string> {
    const auto found = state.pending_notch_handoffs.find(*key);
    if (found == state.pending_notch_handoffs.end()) return err(std::string(kNoHandoffPendingText));
    if (found->second.id != id) return err(std::string(kForeignHandoffText));
    if (const std::string_view event_id = trim(dossier.meeting.id); !event_id.empty()) {
      found->second.event_id = std::string(event_id);
    }
    OnboardingHandoff handoff = found->second;
    if (auto saved = onboarding.save(state); !saved) return err(std::move(saved.error()));
    return handoff;
  });
  if (!updated) return err(std::move(updated.error()));

  snapshots.with_snapshot([&](std::optional<OnboardingHandoffSnapshot>& snapshot) {
    snapshot = OnboardingHandoffSnapshot{*key, id, std::move(dossier)};
  });
  emit_handoff_pending(*app.events.get(), *updated);
  return {};
}

Result<void, std::string> onboarding_handoff_ack(OnboardingHandle& onboarding,
                                                 OnboardingHandoffSnapshotHandle& snapshots,
                                                 std::string_view handoff_id) {
  const auto key = session_identity().team_user_key;
  if (!key) return err(std::string(kSignInBeforeDismissingDayViewText));
  const std::string id(trim(handoff_id));

  auto acknowledged = onboarding.with_state([&](OnboardingState& state) -> Result<void, std::string> {
    if (const auto found = state.pending_notch_handoffs.find(*key); found != state.pending_notch_handoffs.end()) {
      if (found->second.id != id) return err(std::string(kForeignHandoffText));
      state.pending_notch_handoffs.erase(found);
      state.seen_notch_handoffs[*key] = id;
    } else if (const auto seen = state.seen_notch_handoffs.find(*key);
               seen == state.seen_notch_handoffs.end() || seen->second != id) {
      return err(std::string(kForeignHandoffText));
    }
    return onboarding.save(state);
  });
  if (!acknowledged) return acknowledged;

  snapshots.with_snapshot([&](std::optional<OnboardingHandoffSnapshot>& snapshot) {
    if (snapshot && snapshot->team_user_key == *key && snapshot->handoff_id == id) snapshot.reset();
  });
  return {};
}

}  // namespace voro::team
