#pragma once
// The single action awaiting the user's confirmation, with the local executor that runs confirmed local plans.
// Planning routes snapshot `generation()` before they start (network calls, screenshots) and store only while it is
// unchanged; every account boundary (sign-in, sign-out, team change, account deletion) calls clear_pending, so a
// plan prepared for one account is never offered to the next.
//
//   const auto generation = act.generation();
//   ... plan ...
//   if (!act.store_pending_if_current(generation, std::move(plan), summary, PendingOrigin::kRequest))
//     return err(std::string(kAccountChangedText));

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "actions/executor.h"
#include "protocol/action_plan.h"
#include "protocol/completion.h"

namespace voro::context {
class ContextEngine;
}
namespace voro::platform {
class ScreenCapture;
}

namespace voro::act {

inline constexpr std::string_view kAccountChangedText =
    "The account changed while Voro was preparing this action. Start again.";

// Which route stored the action; only kRequest is held to the team's feature flags at confirmation.
enum class PendingOrigin : std::uint8_t {
  kRequest = 0,            // the planner's routes, compose from the act surface, the post-call follow-up
  kCalendarFromSource = 1, // constrained to one calendar event at confirmation
  kCalendarDraft = 2,
  kInboxCompose = 3,
};

struct PendingAct {
  protocol::ActionPlan plan;
  std::string summary;
  PendingOrigin origin = PendingOrigin::kRequest;
};

struct TakenAct {
  std::uint64_t generation = 0;
  std::optional<PendingAct> pending;
};

class ActHandle {
 public:
  explicit ActHandle(actions::ActExecutor executor) : executor_(std::move(executor)) {}

  std::uint64_t generation() const { return generation_.load(); }

  // Stores the plan (replacing any earlier one) unless the generation moved since `expected`. Send, reply,
  // Drive-attach and calendar-create steps with object params get a "confirm:" + UUID v4 `confirmation_id` unless
  // they carry a non-blank one, so the service recognises a repeated execution of the same confirmed step.
  bool store_pending_if_current(std::uint64_t expected, protocol::ActionPlan plan, std::string summary,
                                PendingOrigin origin);
  // Moves the pending action out, with the generation read under the same lock.
  TakenAct take_pending();
  // Puts a taken action back after a failure the user may retry: only into an empty store of that generation.
  bool restore_pending_if_current(std::uint64_t generation, PendingAct pending);
  // An account boundary: a new generation, nothing pending.
  void clear_pending();

  actions::ActExecutor& executor() { return executor_; }

  // What the service's planner is shown of the screen, both from the newest capture; none when the engine fails
  // or holds no capture. The context names the application, the window, the capture's text and its id.
  static std::optional<protocol::RequestContext> build_context(context::ContextEngine& engine);
  // A picture of the whole screen (JPEG, base64), only when the newest capture holds at most 200 bytes of text:
  // a screen that reads well as text needs no picture. None when the screen cannot be grabbed.
  static std::optional<protocol::VisionPayload> capture_vision(context::ContextEngine& engine,
                                                               platform::ScreenCapture& screen);

 private:
  std::mutex mutex_;  // the pending lock: held only for moves and the ids, never across a call or a screenshot
  std::optional<PendingAct> pending_;
  std::atomic<std::uint64_t> generation_{0};
  actions::ActExecutor executor_;
};

}  // namespace voro::act
