#pragma once
// The live call stream's commands (start, status, stop, transcription wait, the web interface's audio, the rep
// lane's format, processing, signals, signal feedback, the customer-capture report), its shared state and the
// stream as the captures see it, and its share of the account boundary.

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::live {

// The idle stream state, and the same state under the captures' interface (audio::CallStreamHandle).
void register_call_stream_states(ipc::StateRegistry& states);

void register_call_stream_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

// At an account boundary both captures stop whatever their owners, then the stream.
void install_call_stream_session_hooks(ipc::App& app);

}  // namespace voro::live
