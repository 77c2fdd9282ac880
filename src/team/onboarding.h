#pragma once
// The registered onboarding state: the progress record behind one lock, copied whole to "onboarding.json" in the
// application-support folder after every change. The in-memory record is authoritative; the file is read once,
// at start-up, and only written afterwards.
//
//   team::register_onboarding_state(app);                                  // start-up, after the session restore
//   bool done = team::is_onboarding_complete(app);                          // the surface gate's test
//   auto moved = team::advance_after_sign_in(app, *app.states.get<team::OnboardingHandle>(), status);
//
// The lock is not re-entrant: code holding it (inside with_state) must not call an operation that takes it.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "client/session_tokens.h"
#include "ipc/app_handle.h"
#include "platform/event_emitter.h"
#include "team/onboarding_state.h"

namespace voro::team {

inline constexpr std::string_view kOnboardingFileName = "onboarding.json";
inline constexpr std::string_view kOnboardingStepEvent = "voro://onboarding-step";

// The file's state, migrated; the initial state when the file is missing or unreadable (left on disk until the
// next save replaces it).
OnboardingState load_onboarding_state(const std::filesystem::path& file);
// Writes the whole state, pretty-printed, through a temporary sibling: a crash mid-write leaves the previous
// file, never a truncated one. The failure is the system's text.
Result<void, std::string> save_onboarding_state(const std::filesystem::path& file, const OnboardingState& state);

// Who the in-memory session token names; empty without a token.
OnboardingIdentity session_identity();

class OnboardingHandle {
 public:
  OnboardingHandle(OnboardingState state, std::filesystem::path file)
      : state_(std::move(state)), file_(std::move(file)) {}

  // Runs `work` on the state with the lock held and answers what it answers.
  template <class F>
  decltype(auto) with_state(F&& work) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(work)(state_);
  }

  Result<void, std::string> save(const OnboardingState& state) const { return save_onboarding_state(file_, state); }
  // Sends "voro://onboarding-step" with the state's status to every window; a failure to send is ignored.
  static void emit_status(platform::EventEmitter& events, const OnboardingState& state);
  // emit_status under the lock.
  void broadcast_status(platform::EventEmitter& events);

 private:
  std::mutex mutex_;
  OnboardingState state_;
  std::filesystem::path file_;
};

// Start-up: loads the file, takes the window back to the sign-in step when there is no account session (saving
// that, a failed save ignored), registers the handle and an empty day-view snapshot holder, and lets sign-out
// bring the onboarding window back. A second call keeps the first handle.
void register_onboarding_state(ipc::App& app, std::filesystem::path file);
void register_onboarding_state(ipc::App& app);

// False before registration and without a session token in memory.
bool is_onboarding_complete(const ipc::App& app);

// Moves onboarding on after a sign-in of an account: a new team membership starts at step 1, and the sign-in step
// becomes step 2. Saved and announced unless the account had already finished; the failure is the save's text.
Result<void, std::string> advance_after_sign_in(ipc::App& app, OnboardingHandle& handle,
                                                const client::AuthStatus& status);

}  // namespace voro::team
