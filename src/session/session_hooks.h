#pragma once
// What the session's account changes (sign-in, sign-out, local clear, team switch) ask of subsystems that are
// built apart from the session code: the live call stream and captures, dictation, the pending action, the notch
// and tray, onboarding and the ask gateway. Each subsystem installs its own hooks when it is configured; a hook
// that is not installed means its subsystem holds nothing to act on, and the step is skipped.
//
//   client::install_session_hooks(app, [](client::SessionHooks& hooks) {
//     hooks.hide_notch = [](ipc::App& app) { return notch::hide_notch(app); };
//   });
//   const client::SessionHooks hooks = client::session_hooks(app);   // a copy, taken once per account change

#include <functional>
#include <string>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "protocol/auth.h"

namespace voro::client {

struct SessionHooks {
  using Step = std::function<void(ipc::App&)>;
  using FallibleStep = std::function<Result<void, std::string>(ipc::App&)>;

  // Account boundary: the active dictation stream is cancelled; the microphone and call-audio captures and the
  // live call stream (reason "auth:account-boundary") are stopped, then the meeting closes (which never fails).
  Step cancel_dictation_stream;
  FallibleStep stop_live_capture;
  Step close_meeting;
  // The single action waiting for confirmation is dropped.
  Step clear_pending_act;
  // The dictation session's target, keyed values and remembered insertion are forgotten.
  Step purge_dictation;
  // The tray's meeting reminder is dropped and the tray redrawn.
  FallibleStep clear_tray_meeting;
  Step unregister_notch_hotkeys;
  FallibleStep hide_notch;
  // A signed-in account moving through onboarding: the notch's page starts behind its hidden window, so that the
  // notch is ready to take over when onboarding ends (until then nobody sees it, and it costs nothing).
  Step preload_notch;
  FallibleStep open_onboarding_window;
  // The ask gateway's own client takes the tokens of a new session, or holds none once the account is left.
  std::function<void(ipc::App&, const protocol::AuthTokenResponse&)> adopt_gateway_tokens;
  Step forget_gateway_tokens;
};

// Lets a subsystem set its hooks; callable from any thread, typically once from its configure step.
void install_session_hooks(ipc::App& app, const std::function<void(SessionHooks&)>& edit);
// The hooks installed so far (none when nothing was installed).
SessionHooks session_hooks(const ipc::App& app);

}  // namespace voro::client
