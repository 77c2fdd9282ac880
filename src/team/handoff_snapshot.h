#pragma once
// The dossier the onboarding window publishes for the notch's day view: held in memory only, at most one for the
// whole process, and named by the membership and the hand-off it belongs to so that no other membership or
// hand-off reads it.

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "protocol/precall_dossier.h"

namespace voro::team {

struct OnboardingHandoffSnapshot {
  std::string team_user_key;
  std::string handoff_id;  // trimmed
  protocol::precall::PrecallDossierResponse dossier;
};

// The registered holder. Never locked together with the onboarding state's lock.
class OnboardingHandoffSnapshotHandle {
 public:
  template <class F>
  decltype(auto) with_snapshot(F&& work) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(work)(snapshot_);
  }

 private:
  std::mutex mutex_;
  std::optional<OnboardingHandoffSnapshot> snapshot_;
};

}  // namespace voro::team
