#include "session/account_boundary.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "session/session_hooks.h"

namespace voro::client {
namespace {

constexpr std::string_view kAccountBoundaryLogTarget = "voro_desktop_lib::auth";

}  // namespace

Result<void, std::string> prepare_account_boundary(ipc::App& app) {
  // The session written just before is in the keychain before anything on this side of the boundary reads it
  // (a sign-out revokes what the keychain holds). A keyring that holds the write (its unlock prompt unanswered)
  // holds nothing else: what comes after is queued behind it.
  if (!wait_for_session_writes()) {
    log::warn(kAccountBoundaryLogTarget, "the keyring has not finished an earlier session write; going on without it");
  }
  const SessionHooks hooks = session_hooks(app);
  if (hooks.cancel_dictation_stream) hooks.cancel_dictation_stream(app);
  // Stale before anything is torn down, so no stream can take a new snapshot of the old account meanwhile.
  mark_account_boundary();
  if (hooks.forget_gateway_tokens) hooks.forget_gateway_tokens(app);
  // Every step runs whatever failed before it; the first failure is the answer.
  Result<void, std::string> first{};
  if (hooks.stop_live_capture) first = hooks.stop_live_capture(app);
  if (hooks.close_meeting) hooks.close_meeting(app);
  if (auto sent = app.events->emit(kAccountBoundaryEvent, nlohmann::json(nullptr)); !sent && first) {
    first = err(fmt::format("emit account boundary: {}", sent.error()));
  }
  return first;
}

}  // namespace voro::client
