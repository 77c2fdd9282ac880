#include "live/call_stream_task.h"

#include <map>
#include <memory>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "audio/microphone_control.h"
#include "audio/system_audio_control.h"
#include "base/log.h"
#include "live/call_stream_controls.h"
#include "live/speaker_timeline.h"
#include "live/stream_forwarding.h"
#include "live/stream_url.h"
#include "net/cancel.h"
#include "net/url.h"
#include "net/wakeup.h"
#include "net/websocket_client.h"
#include "protocol/live_notes.h"

namespace voro::live {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kCallStreamTaskLogTarget = "voro_desktop_lib::call_stream";
// The connection's own limits: none of them is a timer of the running stream.
constexpr auto kConnectTimeout = 15s;
constexpr auto kCloseLimit = 5s;
constexpr auto kKeepaliveIdle = 20s;
constexpr auto kKeepaliveInterval = 5s;
constexpr auto kTcpUserTimeout = std::chrono::milliseconds(30'000);

using Ended = Result<void, std::string>;

// What the loop and its two watchers (the stop signal, the read half) share, all on the task's strand.
struct Link {
  std::shared_ptr<net::Wakeup> wake = std::make_shared<net::Wakeup>();
  bool stop_requested = false;
  net::CancelSource stop_cancel;  // fires with the stop signal: abandons a write in flight
  // Fires with the stop signal while connecting only: a connection keeps its token for its whole life.
  bool connecting = true;
  net::CancelSource connect_cancel;
  bool done = false;
  net::CancelSource done_cancel;  // the task ended: the watchers let go
  std::optional<net::WebSocket> socket;
  std::optional<Result<net::WsMessage, net::WsError>> parked;  // the read half's result until the loop takes it
  net::Wakeup taken;                                            // the loop took it: read on
  std::optional<OutboundReceiver> outbound;                     // closed by the teardown before the captures stop
  std::optional<net::Received<StreamOutbound>> queued;          // the queue's next item, or its close
  net::Wakeup queue_taken;                                      // the loop took it: receive the next
};

enum class Written : unsigned char { Sent, Stopped, Failed };

// Writes one frame unless the stop signal comes first; a stop during the write abandons it.
net::Task<std::pair<Written, std::string>> write_unless_stopped(Link& link, bool text, std::string bytes) {
  if (link.stop_requested) co_return std::pair{Written::Stopped, std::string()};
  net::WebSocket& socket = *link.socket;
  const net::CancelRegistration abandon = link.stop_cancel.token().on_cancel([&socket] { socket.cancel(); });
  Result<void, net::WsError> sent;
  if (text) {
    sent = co_await socket.send_text(std::move(bytes));
  } else {
    std::vector<std::uint8_t> binary(bytes.begin(), bytes.end());
    sent = co_await socket.send_binary(std::move(binary));
  }
  if (link.stop_requested) co_return std::pair{Written::Stopped, std::string()};
  if (!sent) co_return std::pair{Written::Failed, sent.error().message};
  co_return std::pair{Written::Sent, std::string()};
}

// A close frame, bounded: a peer that never answers it does not hold the task.
net::Task<void> close_quietly(Link& link, net::Runtime& runtime) {
  net::WebSocket& socket = *link.socket;
  const net::Deadline limit = runtime.deadline_after(kCloseLimit);
  const net::CancelRegistration give_up = limit.token().on_cancel([&socket] { socket.cancel(); });
  (void)co_await socket.close();
}

bool valid_header_value(std::string_view value) {
  for (const char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

void start_stop_watcher(const net::Executor& executor, std::shared_ptr<Link> link,
                        net::OneShotReceiver<StopRequest> stop) {
  boost::asio::co_spawn(
      executor,
      [link = std::move(link), stop = std::move(stop)]() mutable -> net::Task<void> {
        net::CancelToken done = link->done_cancel.token();
        (void)co_await stop.receive(std::move(done));
        if (link->done) co_return;
        link->stop_requested = true;
        if (link->connecting) link->connect_cancel.cancel();
        link->stop_cancel.cancel();
        link->wake->notify();
      },
      boost::asio::detached);
}

// Keeps one read outstanding; each result waits in the link until the loop takes it.
void start_read_half(const net::Executor& executor, std::shared_ptr<Link> link) {
  boost::asio::co_spawn(
      executor,
      [link = std::move(link)]() -> net::Task<void> {
        for (;;) {
          auto message = co_await link->socket->read();
          if (link->done) co_return;
          const bool last = !message || message->kind == net::WsMessageKind::Close;
          link->parked = std::move(message);
          link->wake->notify();
          if (last) co_return;
          co_await link->taken.wait();
          if (link->done) co_return;
        }
      },
      boost::asio::detached);
}

// Takes the queue's items one at a time for the loop; the receiver goes (items dropped, senders failed) when the
// task ends.
void start_queue_half(const net::Executor& executor, std::shared_ptr<Link> link) {
  boost::asio::co_spawn(
      executor,
      [link = std::move(link)]() -> net::Task<void> {
        for (;;) {
          net::CancelToken done = link->done_cancel.token();
          auto next = co_await link->outbound->receive(std::move(done));
          if (link->done || next.kind == net::Received<StreamOutbound>::Kind::Cancelled) co_return;
          const bool closed = next.kind == net::Received<StreamOutbound>::Kind::Closed;
          link->queued = std::move(next);
          link->wake->notify();
          if (closed) co_return;
          co_await link->queue_taken.wait();
          if (link->done) co_return;
        }
      },
      boost::asio::detached);
}

class StreamRun {
 public:
  StreamRun(StreamTaskInputs& inputs, std::shared_ptr<Link> link) : in_(inputs), link_(std::move(link)) {}

  net::Task<Ended> run() {
    // 1. Before connecting.
    if (!scope_current()) co_return report_quiet("call stream scope changed before connecting");
    // 2-4. Address and request.
    const auto call_uuid = parse_uuid(in_.target.call_id);
    auto url = stream_url(call_uuid ? uuid_text(*call_uuid) : in_.target.call_id);
    if (!url) co_return report_failure(url.error());
    if (auto parsed = net::parse_url(*url); !parsed) {
      co_return report_failure(fmt::format("invalid call stream URL: {}", parsed.error()));
    }
    if (!valid_header_value(in_.snapshot.token)) {
      co_return report_failure("invalid call stream authorization: the token is not a valid header value");
    }
    net::WsRequest request{*url,
                           {{"authorization", "Bearer " + in_.snapshot.token},
                            {"x-voro-signals-enabled", in_.signals_enabled ? "true" : "false"}}};
    // 5. Connect, unless stopped.
    net::WsOptions options;
    options.connect_timeout = kConnectTimeout;
    options.tcp_keepalive = true;
    options.keepalive_idle = kKeepaliveIdle;
    options.keepalive_interval = kKeepaliveInterval;
    options.tcp_user_timeout = kTcpUserTimeout;
    net::CancelToken stop_token = link_->connect_cancel.token();
    auto socket = co_await net::WebSocket::connect(in_.runtime, std::move(request), options, std::move(stop_token));
    link_->connecting = false;
    if (link_->stop_requested) co_return report_quiet("call stream start cancelled");
    if (!socket) {
      co_return report_failure(fmt::format("secure call stream connection failed: {}", socket.error().message));
    }
    link_->socket.emplace(std::move(*socket));
    // 6. Connected.
    if (!scope_current()) {
      co_await close_quietly(*link_, in_.runtime);
      co_return report_quiet("call stream scope changed while connecting");
    }
    // 7. The ping.
    std::string ping = ping_control();
    auto [pinged, ping_error] = co_await write_unless_stopped(*link_, true, std::move(ping));
    if (pinged == Written::Stopped) {
      co_await close_quietly(*link_, in_.runtime);
      co_return report_quiet("call stream start cancelled");
    }
    if (pinged == Written::Failed) co_return report_failure(fmt::format("call stream handshake failed: {}", ping_error));
    // 8. Handshake check.
    if (!scope_current()) {
      co_await close_quietly(*link_, in_.runtime);
      co_return report_quiet("call stream scope changed during handshake");
    }
    (void)in_.connected.try_send(ConnectionResult{});
    const net::Executor executor = co_await boost::asio::this_coro::executor;
    start_read_half(executor, link_);
    start_queue_half(executor, link_);
    co_return co_await main_loop();
  }

 private:
  bool scope_current() { return stream_scope_is_current(in_.snapshot, *in_.state, in_.target); }

  Ended report_quiet(std::string text) {
    (void)in_.connected.try_send(err(std::move(text)));
    return {};
  }
  Ended report_failure(std::string text) {
    (void)in_.connected.try_send(err(text));
    return err(std::move(text));
  }

  net::Task<Ended> main_loop() {
    std::map<Uuid, net::OneShotSender<Acknowledged>> pending;
    for (;;) {
      if (link_->stop_requested) {
        if (scope_current()) {
          std::string stop = stop_control();
          (void)co_await link_->socket->send_text(std::move(stop));
        }
        co_await close_quietly(*link_, in_.runtime);
        co_return Ended{};
      }
      if (link_->queued) {
        auto next = std::move(*link_->queued);
        link_->queued.reset();
        // Every sender gone: the state was cleared, by the stop command, an account boundary or the end of the
        // stream, and the first two fire the stop signal right after. Which of the two this loop sees first is up
        // to the threads, so the queue's end closes the socket as the stop does: the service gets the same close
        // frame either way.
        if (next.kind != net::Received<StreamOutbound>::Kind::Item) {
          co_await close_quietly(*link_, in_.runtime);
          co_return Ended{};
        }
        link_->queue_taken.notify();
        auto& item = next.item;
        if (!scope_current()) {
          co_await close_quietly(*link_, in_.runtime);
          co_return Ended{};
        }
        std::optional<std::pair<Uuid, net::OneShotSender<Acknowledged>>> set_aside;
        bool text = true;
        std::string bytes;
        if (auto* audio = std::get_if<OutboundAudio>(&*item)) {
          text = false;
          bytes.reserve(audio->pcm.size() + 1);
          bytes.push_back(static_cast<char>(audio->lane));
          bytes.append(audio->pcm.begin(), audio->pcm.end());
        } else if (auto* control = std::get_if<OutboundControl>(&*item)) {
          bytes = std::move(control->text);
        } else {
          auto& acknowledged = std::get<AcknowledgedControl>(*item);
          bytes = std::move(acknowledged.text);
          set_aside.emplace(acknowledged.request_id, std::move(acknowledged.done));
        }
        auto [written, failure] = co_await write_unless_stopped(*link_, text, std::move(bytes));
        if (written == Written::Stopped) {
          co_await close_quietly(*link_, in_.runtime);
          co_return Ended{};
        }
        if (written == Written::Failed) co_return err(std::move(failure));
        if (set_aside) pending.insert_or_assign(set_aside->first, std::move(set_aside->second));
        if (!scope_current()) {
          co_await close_quietly(*link_, in_.runtime);
          co_return Ended{};
        }
        continue;
      }
      if (link_->parked) {
        auto message = std::move(*link_->parked);
        link_->parked.reset();
        link_->taken.notify();
        if (!message) co_return err(std::move(message.error().message));
        if (message->kind == net::WsMessageKind::Close) co_return Ended{};
        if (message->kind != net::WsMessageKind::Text) continue;
        if (!scope_current()) co_return Ended{};
        handle_text(message->data, pending);
        continue;
      }
      co_await link_->wake->wait();
    }
  }

  void handle_text(const std::string& text, std::map<Uuid, net::OneShotSender<Acknowledged>>& pending) {
    namespace wire = protocol::live;
    if (auto message = protocol::json::parse<wire::CallStreamServerMessage>(text)) {
      if (const auto* ack = std::get_if<wire::CaptureIntegrityAck>(&*message)) {
        if (const auto id = parse_uuid(ack->request_id)) {
          if (auto found = pending.find(*id); found != pending.end()) {
            auto done = std::move(found->second);
            pending.erase(found);
            (void)done.try_send(Acknowledged{});
          }
        }
        return;
      }
    }
    if (ignorable_call_stream_control(text)) return;
    forward_stream_message(in_.app, in_.scope, in_.target, *in_.state, text);
  }

  StreamTaskInputs& in_;
  std::shared_ptr<Link> link_;
};

net::Task<void> run_and_tear_down(StreamTaskInputs inputs) {
  auto link = std::make_shared<Link>();
  link->outbound.emplace(std::move(inputs.outbound));
  const net::Executor executor = co_await boost::asio::this_coro::executor;
  start_stop_watcher(executor, link, std::move(inputs.stop));
  Ended ended;
  {
    StreamRun run(inputs, link);
    ended = co_await run.run();
  }
  // The socket, the read half and the pending acknowledgements go with the run; no further close frame.
  link->done = true;
  link->done_cancel.cancel();
  if (link->socket) link->socket->cancel();
  link->taken.notify();
  link->queue_taken.notify();
  link->outbound->close();  // queued items dropped; captures blocked on a full queue wake before they are stopped

  const CallStreamTarget& target = inputs.target;
  if (!ended) {
    log::warn(kCallStreamTaskLogTarget, "live call stream ended with error",
              {{"error", ended.error()}, {"call_id", target.call_id}});
  }
  stop_capture_for_finished_stream(inputs.app, target);
  const bool cleared = clear_finished_stream_state(*inputs.state, target);
  log_named_participant_count(inputs.app.states.get<SpeakerTimeline>().get());
  if (!cleared || !client::renewed_call_stream_session_snapshot(inputs.snapshot, inputs.state->clock)) co_return;
  const CallStreamEndedEvent event{target.call_id, target.stream_generation,
                                   ended ? std::nullopt : std::optional<std::string>(kInterruptedText)};
  if (auto sent = inputs.app.events->emit(kCallStreamEndedEvent, protocol::json::to_raw(event)); !sent) {
    log::warn(kCallStreamTaskLogTarget, "failed to emit call stream ended state", {{"emit_error", sent.error()}});
  }
}

}  // namespace

void stop_capture_for_finished_stream(ipc::App& app, const CallStreamTarget& target) {
  if (auto microphone = app.states.get<audio::MicrophoneCaptureState>()) {
    audio::stop_capture_for_target(*microphone, target.call_id, target.stream_generation);
  }
  if (auto system_audio = app.states.get<audio::SystemAudioState>()) {
    audio::stop_capture_for_target(*system_audio, target.call_id, target.stream_generation);
  }
}

Result<void, std::string> prepare_call_end_for_target(ipc::App& app, CallStreamState& state,
                                                      const std::string& call_id, std::uint64_t stream_generation) {
  auto target = call_stream_target(state, call_id, stream_generation);
  if (!target) return err(std::move(target.error()));
  if (auto paused = set_stream_processing_enabled(state, *target, false); !paused) return paused;
  stop_capture_for_finished_stream(app, *target);
  return {};
}

void spawn_call_stream_task(StreamTaskInputs inputs) {
  net::Runtime& runtime = inputs.runtime;
  runtime.spawn([inputs = std::move(inputs)]() mutable { return run_and_tear_down(std::move(inputs)); });
}

}  // namespace voro::live
