#include "support/fake_socket.h"

#include <deque>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "net/with_error.h"
#include "support/fake_socket_connection.h"

namespace voro::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using boost::system::error_code;
using net::with_error;

}  // namespace

struct FakeSocket::Outgoing {
  enum class Kind : unsigned char { Text, Binary, Ping, Close, Drop, DropMidFrame } kind;
  std::string data;
  std::uint16_t code = 0;
};

// The io side of one socket: lives on the server's thread, owned by its coroutines, so it ends with them when
// the connection ends or the server stops.
class FakeSocketConnection : public std::enable_shared_from_this<FakeSocketConnection> {
 public:
  FakeSocketConnection(beast::tcp_stream stream, std::shared_ptr<FakeSocket> socket, SocketBehaviour behaviour)
      : ws_(std::move(stream)), socket_(std::move(socket)), behaviour_(std::move(behaviour)) {}

  // Started through spawn_holding(), so the connection lives as long as the coroutine.
  asio::awaitable<void> run(http::request<http::string_body> upgrade, std::optional<net::ServerResponse> refusal) {
    error_code error;
    if (refusal) {
      http::response<http::string_body> reply;
      reply.version(upgrade.version());
      reply.result(refusal->status);
      for (const auto& header : refusal->headers) reply.insert(header.name, header.value);
      reply.body() = refusal->body;
      reply.keep_alive(false);
      reply.prepare_payload();
      co_await http::async_write(ws_.next_layer(), reply, with_error(error));
      socket_->mark_ended();
      co_return;
    }
    ws_.control_callback([weak = std::weak_ptr<FakeSocket>(socket_)](websocket::frame_type kind,
                                                                     beast::string_view payload) {
      const auto socket = weak.lock();
      if (!socket || kind == websocket::frame_type::close) return;  // the close is recorded by the read loop
      socket->record({kind == websocket::frame_type::ping ? FrameKind::Ping : FrameKind::Pong, std::string(payload)});
    });
    co_await ws_.async_accept(upgrade, with_error(error));
    if (error) {
      socket_->mark_ended();
      co_return;
    }
    if (behaviour_.on_open) behaviour_.on_open(*socket_);
    for (;;) {
      beast::flat_buffer buffer;
      co_await ws_.async_read(buffer, with_error(error));
      if (error == websocket::error::closed) {
        socket_->record({FrameKind::Close, std::string(ws_.reason().reason.c_str()), ws_.reason().code});
      }
      if (error) break;
      Frame frame{ws_.got_text() ? FrameKind::Text : FrameKind::Binary, beast::buffers_to_string(buffer.data())};
      socket_->record(frame);
      if (behaviour_.on_frame) behaviour_.on_frame(*socket_, frame);
    }
    socket_->mark_ended();
  }

  // On the server's thread.
  void push(FakeSocket::Outgoing outgoing) {
    outbox_.push_back(std::move(outgoing));
    if (writing_) return;
    writing_ = true;
    spawn_holding([](FakeSocketConnection& self) { return self.drain(); });
  }

  // Starts a member coroutine with a reference held by co_spawn's function object for the coroutine's whole life.
  template <class Start>
  void spawn_holding(Start start) {
    asio::co_spawn(
        ws_.get_executor(), [self = shared_from_this(), start = std::move(start)]() mutable { return start(*self); },
        asio::detached);
  }

  asio::any_io_executor executor() { return ws_.get_executor(); }

 private:
  using Kind = FakeSocket::Outgoing::Kind;

  asio::awaitable<void> drain() {
    while (!outbox_.empty()) {
      const FakeSocket::Outgoing next = std::move(outbox_.front());
      outbox_.pop_front();
      error_code error;
      switch (next.kind) {
        case Kind::Text:
        case Kind::Binary:
          ws_.text(next.kind == Kind::Text);
          co_await ws_.async_write(asio::buffer(next.data), with_error(error));
          break;
        case Kind::Ping:
          co_await ws_.async_ping(websocket::ping_data(next.data.c_str()), with_error(error));
          break;
        case Kind::Close: {
          const websocket::close_reason reason(static_cast<websocket::close_code>(next.code), next.data);
          co_await ws_.async_close(reason, with_error(error));
          break;
        }
        case Kind::DropMidFrame: {
          // A binary frame header announcing 256 payload bytes, followed by only four of them.
          static constexpr unsigned char kTruncated[] = {0x82, 0x7e, 0x01, 0x00, 'c', 'u', 't', '!'};
          co_await asio::async_write(ws_.next_layer(), asio::buffer(kTruncated), with_error(error));
          [[fallthrough]];
        }
        case Kind::Drop:
          beast::get_lowest_layer(ws_).socket().close(error);
          break;
      }
    }
    writing_ = false;
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::shared_ptr<FakeSocket> socket_;
  SocketBehaviour behaviour_;
  std::deque<FakeSocket::Outgoing> outbox_;
  bool writing_ = false;
};

void start_socket_connection(net::UpgradeRequest&& upgrade, const std::shared_ptr<FakeSocket>& socket,
                             SocketBehaviour behaviour, std::optional<net::ServerResponse> refusal) {
  auto connection = std::make_shared<FakeSocketConnection>(std::move(upgrade.stream), socket, std::move(behaviour));
  socket->attach(connection);
  connection->spawn_holding(
      [raw = std::move(upgrade.raw), refusal = std::move(refusal)](FakeSocketConnection& self) mutable {
        return self.run(std::move(raw), std::move(refusal));
      });
}

bool has_frame(const std::vector<Frame>& frames, FrameKind kind, std::string_view data) {
  for (const auto& frame : frames) {
    if (frame.kind == kind && frame.data == data) return true;
  }
  return false;
}

void FakeSocket::enqueue(Outgoing outgoing) {
  const auto connection = connection_.lock();
  if (!connection) return;  // the connection has ended: nothing left to send on
  asio::post(connection->executor(),
             [connection, outgoing = std::move(outgoing)]() mutable { connection->push(std::move(outgoing)); });
}

void FakeSocket::send_text(std::string text) { enqueue({Outgoing::Kind::Text, std::move(text)}); }
void FakeSocket::send_binary(std::string bytes) { enqueue({Outgoing::Kind::Binary, std::move(bytes)}); }
void FakeSocket::send_ping(std::string payload) { enqueue({Outgoing::Kind::Ping, std::move(payload)}); }
void FakeSocket::close(std::uint16_t code, std::string reason) {
  enqueue({Outgoing::Kind::Close, std::move(reason), code});
}
void FakeSocket::drop() { enqueue({Outgoing::Kind::Drop, {}}); }
void FakeSocket::drop_mid_frame() { enqueue({Outgoing::Kind::DropMidFrame, {}}); }

std::vector<Frame> FakeSocket::received() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

bool FakeSocket::wait_until(const std::function<bool(const std::vector<Frame>&)>& done,
                            std::chrono::milliseconds guard) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, guard, [&] { return done(frames_); });
}

bool FakeSocket::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool FakeSocket::wait_ended(std::chrono::milliseconds guard) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, guard, [&] { return ended_; });
}

void FakeSocket::record(Frame frame) {
  {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
  }
  changed_.notify_all();
}

void FakeSocket::mark_ended() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

}  // namespace voro::testing
