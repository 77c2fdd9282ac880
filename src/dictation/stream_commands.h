#pragma once
// The web interface's four live-dictation commands and the one slot holding the active stream: start opens a
// session (dictation_stream.h) on a task of its own and answers its id once the service is ready; send_audio
// queues base64 PCM chunks; finish asks for the transcript; cancel ends the stream at once. Every failure reaches
// the page as one plain message; the session's own failure codes never leave the process.
//
//   dictation::register_dictation_stream_commands(commands, runtime);
//   dictation::install_dictation_stream_hooks(app);   // the account boundary cancels the stream

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "base/uuid.h"
#include "client/session_tokens.h"
#include "dictation/dictation_stream.h"
#include "ipc/app_handle.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::dictation {

// What the streaming task hands to finish: the final text, or a message for the user.
using FinalResult = Result<std::string, std::string>;

struct ActiveDictationStream {
  std::optional<net::OneShotReceiver<FinalResult>> final_result;  // taken by finish: the stream is finishing
  client::CallStreamSessionSnapshot snapshot;
  net::ChannelSender<DictationOutbound> outbound;
  Uuid session_id{};
  net::CancelSource abandon_connect;  // fired by cancel_active: a connection not yet ready is given up
};

// The one slot; registered once, empty, as shared state.
struct DictationStreamState {
  std::mutex mutex;
  std::optional<ActiveDictationStream> active;
  // Streaming tasks whose connection is not yet gone; the exit waits for none to be left.
  std::size_t running_tasks = 0;
  std::condition_variable task_ended;
};

struct DictationStreamLimits {
  std::chrono::steady_clock::duration start_wait = std::chrono::seconds(12);
  std::chrono::steady_clock::duration finish_wait = std::chrono::seconds(25);
  StreamLimits stream{};
};

// Ends the active stream, or only the one with `session_id`; never waits.
void cancel_active(DictationStreamState& state, const std::optional<Uuid>& session_id);
// At exit, before the runtime goes: cancels the active stream and waits, at most `limit`, until no streaming task
// holds a connection. A connection the runtime tore down would be destroyed later, by whatever last held its task,
// after the I/O services it needs. False when the limit passed first.
bool end_streams_at_exit(DictationStreamState& state, std::chrono::steady_clock::duration limit);
// Forgets the active stream when it has this id; queues nothing.
void clear_session(DictationStreamState& state, const Uuid& session_id);
// A sending end for the stream with this id while it may take audio, or the message why not. A renewed token of
// the same session is adopted into the slot (see keep_session).
Result<net::ChannelSender<DictationOutbound>, std::string> authorized_sender(DictationStreamState& state,
                                                                             const Uuid& session_id,
                                                                             const Clock& clock);

void register_dictation_stream_state(ipc::StateRegistry& states);
// The account boundary cancels whatever stream is active.
void install_dictation_stream_hooks(ipc::App& app);
void register_dictation_stream_commands(ipc::Dispatcher& commands, net::Runtime& runtime,
                                        DictationStreamLimits limits = {});

}  // namespace voro::dictation
