#pragma once
// One live-dictation WebSocket session with the Voro service's speech-to-text endpoint: connect with the session's
// bearer and the sample rate, wait for "ready", then forward the web interface's audio, finish and cancel and read
// the service's messages until the final transcript or an ending. Nothing here logs or emits events: the caller
// (stream_commands.h) turns every failure code into one message for the user.

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "client/session_tokens.h"
#include "net/bounded_channel.h"
#include "net/oneshot.h"
#include "net/runtime.h"

namespace voro::dictation {

inline constexpr std::string_view kDictationStreamPath = "/v1/dictation/stream";
inline constexpr std::size_t kOutboundCapacity = 64;
inline constexpr std::size_t kMaxAudioChunkBytes = 65'536;

struct OutboundAudio {
  std::vector<std::uint8_t> pcm;  // 16-bit little-endian mono samples at the stream's rate; even, 1..65,536 bytes
};
struct OutboundFinish {};
struct OutboundCancel {};
using DictationOutbound = std::variant<OutboundAudio, OutboundFinish, OutboundCancel>;

// What the session tells its starter once: ready (success) or a message for the user.
using ReadySignal = Result<void, std::string>;

struct StreamLimits {
  std::chrono::steady_clock::duration ready_wait = std::chrono::seconds(12);  // from the upgrade, runtime clock
  // Every frame sent: a service that stops reading ends the session instead of holding the queue for good.
  std::chrono::steady_clock::duration write_timeout = std::chrono::seconds(10);
  // After a cancel's close frame the connection is dropped; this only bounds the wait for the frame to go out.
  std::chrono::steady_clock::duration close_grace = std::chrono::seconds(1);
};

// Whether a stream may go on with its session. A token the keeper renewed for the same generation, team and agent
// is adopted into `snapshot`; another account, team or agent, a sign-out or a local clear end the stream.
bool keep_session(client::CallStreamSessionSnapshot& snapshot, const Clock& clock);

// The API base URL's WebSocket form plus the stream path; none unless it begins exactly "https://" or "http://".
std::optional<std::string> stream_url();

// The final transcript, or one failure code ("session_changed", "connect_failed", ...). The outbound queue's
// receiving end is closed at every ending; the ready sender carries a value only where the session reached that
// point (it is dropped without one otherwise). `abandon` gives up a connection still opening or still waiting for
// "ready" ("cancelled"); once ready, the session ends through its queue. The connection is gone, reader included,
// when the task returns.
net::Task<Result<std::string, std::string>> run_stream(net::Runtime& runtime, client::CallStreamSessionSnapshot snapshot,
                                                       std::uint32_t sample_rate,
                                                       net::ChannelReceiver<DictationOutbound> outbound,
                                                       net::OneShotSender<ReadySignal> ready, net::CancelToken abandon,
                                                       StreamLimits limits = {});

}  // namespace voro::dictation
