#include "dictation/dictation_stream.h"

#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "client/api_base_url.h"
#include "net/headers.h"
#include "net/redact.h"
#include "net/url.h"
#include "net/websocket_client.h"
#include "protocol/dictation_stream.h"
#include "protocol/json/record.h"

namespace voro::dictation {
namespace {

using Outcome = Result<std::string, std::string>;
using Frame = Result<net::WsMessage, net::WsError>;

Outcome ending(std::string_view code) { return err(std::string(code)); }

// The socket and the frames its one outstanding read has brought in, shared by the session and that read; both
// run on the session's strand, so nothing here needs a lock. Keeping a read pending at all times also answers the
// service's pings.
struct Connection {
  explicit Connection(net::WebSocket connected) : socket(std::move(connected)) {}
  net::WebSocket socket;
  std::deque<Frame> frames;
  net::CancelSource* wake = nullptr;  // the session's current wait, woken by every frame
  bool reading = true;                // the read still holds the socket
};

net::Task<void> read_frames(std::shared_ptr<Connection> connection) {
  for (;;) {
    Frame frame = co_await connection->socket.read();
    const bool last = !frame || frame->kind == net::WsMessageKind::Close;
    connection->frames.push_back(std::move(frame));
    if (last) connection->reading = false;
    if (connection->wake != nullptr) connection->wake->cancel();
    if (last) co_return;
  }
}

std::optional<protocol::DictationStreamServerMessage> parse_message(const net::WsMessage& message) {
  auto parsed = protocol::json::parse<protocol::DictationStreamServerMessage>(message.data);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

template <class T>
const T* as(const protocol::DictationStreamServerMessage& message) {
  return std::get_if<T>(&static_cast<const protocol::DictationStreamServerMessage::variant&>(message));
}

std::string control_text(protocol::DictationStreamClientMessage message) {
  return protocol::json::to_text(message);
}

// Waits until a frame comes or `wake_also` fires.
net::Task<void> next_frame(net::Runtime& runtime, Connection& connection, const net::CancelToken& wake_also) {
  if (!connection.frames.empty()) co_return;
  net::CancelSource wake(wake_also);
  connection.wake = &wake;
  co_await runtime.sleep_for(std::chrono::hours(24), wake.token());
  connection.wake = nullptr;
}

// Until "ready": none, or the message for the starter (empty when the deadline fired: the time ran out or the
// session was abandoned).
net::Task<std::optional<std::string>> wait_for_ready(net::Runtime& runtime, Connection& connection,
                                                     const net::Deadline& deadline) {
  for (;;) {
    co_await next_frame(runtime, connection, deadline.token());
    if (connection.frames.empty()) {
      if (deadline.token().cancelled()) co_return std::string();
      continue;
    }
    Frame frame = std::move(connection.frames.front());
    connection.frames.pop_front();
    if (!frame) co_return std::string("Live dictation handshake failed.");
    if (frame->kind == net::WsMessageKind::Close) co_return std::string("Live dictation closed during setup.");
    if (frame->kind != net::WsMessageKind::Text) continue;
    const auto message = parse_message(*frame);
    if (!message) continue;
    if (as<protocol::DictationStreamReady>(*message)) co_return std::nullopt;
    if (const auto* error = as<protocol::DictationStreamError>(*message)) {
      co_return net::redact_text(error->message);  // shown to the user as the service wrote it, less its credentials
    }
  }
}

// A frame while streaming: the ending it makes, or none to go on.
std::optional<Outcome> on_frame(Frame frame) {
  if (!frame) return ending("socket_read_failed");
  if (frame->kind == net::WsMessageKind::Close) return ending("server_closed");
  if (frame->kind != net::WsMessageKind::Text) return std::nullopt;
  const auto message = parse_message(*frame);
  if (!message) return ending("invalid_server_message");
  if (const auto* final_text = as<protocol::DictationStreamFinal>(*message)) return Outcome(final_text->text);
  if (as<protocol::DictationStreamError>(*message)) return ending("server_error");
  return std::nullopt;
}

// Sends a close frame and drops the connection without waiting long for the service's answer.
net::Task<void> close_and_drop(net::Runtime& runtime, Connection& connection, const StreamLimits& limits) {
  const net::Deadline grace = runtime.deadline_after(limits.close_grace);
  const net::CancelRegistration drop = grace.token().on_cancel([&connection] { connection.socket.cancel(); });
  co_await connection.socket.close(net::kNoCloseCode);
}

net::Task<Outcome> cancel_and_drop(net::Runtime& runtime, Connection& connection, const StreamLimits& limits) {
  std::string cancel = control_text(protocol::DictationStreamCancel{});
  static_cast<void>(co_await connection.socket.send_text(std::move(cancel)));
  co_await close_and_drop(runtime, connection, limits);
  co_return ending("cancelled");
}

net::Task<Outcome> stream(net::Runtime& runtime, Connection& connection, client::CallStreamSessionSnapshot& snapshot,
                          net::ChannelReceiver<DictationOutbound>& outbound, const StreamLimits& limits) {
  for (;;) {
    if (!connection.frames.empty()) {
      Frame frame = std::move(connection.frames.front());
      connection.frames.pop_front();
      if (auto ended = on_frame(std::move(frame))) co_return std::move(*ended);
      continue;
    }
    net::CancelSource wake;
    connection.wake = &wake;
    net::Received<DictationOutbound> next = co_await outbound.receive(wake.token());
    connection.wake = nullptr;
    if (next.kind == net::Received<DictationOutbound>::Kind::Cancelled) continue;  // a frame came first
    if (next.kind == net::Received<DictationOutbound>::Kind::Closed) co_return ending("outbound_closed");

    if (!keep_session(snapshot, runtime.clock())) {
      co_await close_and_drop(runtime, connection, limits);
      co_return ending("session_changed");
    }
    if (auto* audio = std::get_if<OutboundAudio>(&*next.item)) {
      auto sent = co_await connection.socket.send_binary(std::move(audio->pcm));
      if (!sent) co_return ending("audio_send_failed");
    } else if (std::holds_alternative<OutboundFinish>(*next.item)) {
      std::string finish = control_text(protocol::DictationStreamFinish{});
      auto sent = co_await connection.socket.send_text(std::move(finish));
      if (!sent) co_return ending("finish_send_failed");
    } else {
      co_return co_await cancel_and_drop(runtime, connection, limits);
    }
  }
}

// Opens the socket; `abandon` ends only the opening, so a cancel after it still sends its close frame.
net::Task<Result<net::WebSocket, net::WsError>> open_socket(net::Runtime& runtime, net::WsRequest request,
                                                            const StreamLimits& limits, const net::CancelToken& abandon) {
  const net::CancelSource opening(abandon);
  net::CancelToken token = opening.token();  // named: see the co_await note in runtime.h
  net::WsOptions options;
  options.write_timeout = limits.write_timeout;
  co_return co_await net::WebSocket::connect(runtime, std::move(request), options, std::move(token));
}

// From the upgrade on: the wait for "ready", which `abandon` also ends (the queue is not read before ready), then
// the stream.
net::Task<Outcome> session(net::Runtime& runtime, Connection& connection, client::CallStreamSessionSnapshot& snapshot,
                           net::ChannelReceiver<DictationOutbound>& outbound, net::OneShotSender<ReadySignal>& ready,
                           const net::CancelToken& abandon, const StreamLimits& limits) {
  const net::Deadline deadline = runtime.deadline_after(limits.ready_wait, abandon);
  if (auto failed = co_await wait_for_ready(runtime, connection, deadline)) {
    if (failed->empty() && !deadline.expired()) co_return co_await cancel_and_drop(runtime, connection, limits);
    if (failed->empty()) co_return ending("connect_timeout");
    ready.try_send(err(std::move(*failed)));
    co_return ending("setup_failed");
  }
  if (!keep_session(snapshot, runtime.clock())) {
    ready.try_send(err(std::string("session changed during dictation setup")));
    co_return ending("session_changed");
  }
  ready.try_send(ReadySignal{});
  co_return co_await stream(runtime, connection, snapshot, outbound, limits);
}

// Drops the connection and waits until the read has let go of it: the socket then goes with the session, on its
// strand, instead of with whatever last wakes the read (after the runtime, at exit).
net::Task<void> stop_reading(net::Runtime& runtime, Connection& connection) {
  connection.socket.cancel();
  while (connection.reading) {
    connection.frames.clear();
    co_await next_frame(runtime, connection, {});
  }
}

}  // namespace

bool keep_session(client::CallStreamSessionSnapshot& snapshot, const Clock& clock) {
  auto renewed = client::renewed_call_stream_session_snapshot(snapshot, clock);
  if (!renewed) return false;
  snapshot = std::move(*renewed);
  return true;
}

std::optional<std::string> stream_url() {
  auto base = net::websocket_base_from_api_base(client::resolve_api_base_url());
  if (!base) return std::nullopt;
  return *base + std::string(kDictationStreamPath);
}

net::Task<Outcome> run_stream(net::Runtime& runtime, client::CallStreamSessionSnapshot snapshot,
                              std::uint32_t sample_rate, net::ChannelReceiver<DictationOutbound> outbound,
                              net::OneShotSender<ReadySignal> ready, net::CancelToken abandon, StreamLimits limits) {
  // The queue closes at every ending, so a later send fails at once instead of waiting for room.
  struct CloseOnExit {
    net::ChannelReceiver<DictationOutbound>& queue;
    ~CloseOnExit() { queue.close(); }
  } close_on_exit{outbound};

  if (!keep_session(snapshot, runtime.clock())) {
    ready.try_send(err(std::string("session changed before dictation connected")));
    co_return ending("session_changed");
  }
  auto url = stream_url();
  if (!url) co_return ending("invalid_url");
  std::string authorization = "Bearer " + snapshot.token;
  if (!net::is_valid_header_value(authorization)) co_return ending("invalid_authorization");
  std::string rate = std::to_string(sample_rate);
  if (!net::is_valid_header_value(rate)) co_return ending("invalid_sample_rate");

  net::WsRequest request{*url, {{"authorization", std::move(authorization)}, {"x-voro-audio-sample-rate", rate}}};
  auto connected = co_await open_socket(runtime, std::move(request), limits, abandon);
  if (!connected) {
    if (connected.error().kind == net::WsErrorKind::InvalidRequest) co_return ending("invalid_url");
    if (connected.error().kind == net::WsErrorKind::Cancelled) co_return ending("cancelled");
    ready.try_send(err(std::string("Could not connect live dictation.")));
    co_return ending("connect_failed");
  }
  auto connection = std::make_shared<Connection>(std::move(*connected));
  boost::asio::co_spawn(co_await boost::asio::this_coro::executor, read_frames(connection), boost::asio::detached);
  Outcome outcome = co_await session(runtime, *connection, snapshot, outbound, ready, abandon, limits);
  co_await stop_reading(runtime, *connection);
  co_return outcome;
}

}  // namespace voro::dictation
