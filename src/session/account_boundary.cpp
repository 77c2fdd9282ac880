#include "session/account_boundary.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "session/session_hooks.h"

namespace voro::client {

Result<void, std::string> prepare_account_boundary(ipc::App& app) {
  // The session written just before is in the keychain before anything on this side of the boundary reads it
  // (a sign-out revokes what the keychain holds).
  wait_for_session_writes();
  const SessionHooks hooks = session_hooks(app);
  if (hooks.cancel_dictation_stream) hooks.cancel_dictation_stream(app);
  // Stale before anything is torn down, so no stream can take a new snapshot of the old account meanwhile.
  mark_account_boundary();
  if (hooks.stop_live_capture) {
    if (auto stopped = hooks.stop_live_capture(app); !stopped) return err(std::move(stopped.error()));
  }
  if (auto sent = app.events->emit(kAccountBoundaryEvent, nlohmann::json(nullptr)); !sent) {
    return err(fmt::format("emit account boundary: {}", sent.error()));
  }
  return {};
}

}  // namespace voro::client
