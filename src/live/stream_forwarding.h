#pragma once
// The service's messages on a live call stream turned into events for the web interface: transcripts, live-note
// batches and signals only for the recorded stream while it processes (signals also only while they are on and
// inside the stream's authenticated scope), live-note statuses always, audio statuses always and, for the
// recorded stream's "transcription" stage, as the lanes' readiness. A message that does not read is dropped;
// nothing here ends the stream.

#include <string_view>

#include "live/call_stream_state.h"
#include "protocol/live_notes.h"

namespace voro::live {

void forward_stream_message(ipc::App& app, const CallStreamScope& scope, const CallStreamTarget& target,
                            CallStreamState& state, std::string_view text);

// The recorded stream processes (and, for a signal, has signals on).
bool inbound_delivery_allowed(CallStreamState& state, const CallStreamTarget& target, bool for_signal);
// Emits the signal when delivery is allowed; answers whether it was.
bool dispatch_signal_if_allowed(ipc::App& app, CallStreamState& state, const CallStreamTarget& target,
                                const protocol::live::LiveSignal& signal);

}  // namespace voro::live
