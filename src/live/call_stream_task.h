#pragma once
// The connection task of one live call stream: opens the call's WebSocket with the session's bearer, proves it
// can write to it, then writes the outbound queue's items and hands the service's messages to the forwarder
// until the stream is stopped, the queue closes, the service closes or a read or write fails. Around every step
// it rechecks that the session and the stream are still the ones it was started for and stops quietly when
// they are not. Its end stops the stream's captures, clears the state when it still holds the stream and, for a
// stream that ended by itself, tells the web interface ("voro://call-stream-ended").

#include <string>

#include "client/session_tokens.h"
#include "live/call_stream_state.h"
#include "net/oneshot.h"
#include "net/runtime.h"

namespace voro::live {

inline constexpr std::string_view kInterruptedText =
    "Live transcription connection was interrupted. Retry to reconnect.";

// Success once the handshake passed; otherwise the start's error text.
using ConnectionResult = Result<void, std::string>;

struct StreamTaskInputs {
  ipc::App& app;
  net::Runtime& runtime;
  std::shared_ptr<CallStreamState> state;
  client::CallStreamSessionSnapshot snapshot;
  CallStreamTarget target;
  CallStreamScope scope;
  bool signals_enabled = false;
  OutboundReceiver outbound;
  net::OneShotReceiver<StopRequest> stop;
  net::OneShotSender<ConnectionResult> connected;
};

// Starts the task on the runtime; nobody joins it.
void spawn_call_stream_task(StreamTaskInputs inputs);

// The captures that belong to the target are stopped (the account boundary stops every capture elsewhere).
void stop_capture_for_finished_stream(ipc::App& app, const CallStreamTarget& target);

// A call the user ends: the stream stays connected but processes nothing more, and the target's captures stop.
// "call stream scope changed" unless the pair is the recorded, admitted stream.
Result<void, std::string> prepare_call_end_for_target(ipc::App& app, CallStreamState& state,
                                                      const std::string& call_id, std::uint64_t stream_generation);

}  // namespace voro::live
