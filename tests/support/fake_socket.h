#pragma once
// The service's side of one WebSocket accepted by the local Voro service (see fake_voro_service.h). Tests read
// what the client sent and make the service speak: text, binary, ping frames, a close, or a broken connection.
// Sending is safe from any thread; the frames go out in the order they were asked for.
//
//   auto socket = service.wait_for_socket();                      // the first WebSocket the client opened
//   socket->send_ping("keep");                                    // the client must answer with a pong "keep"
//   ASSERT_TRUE(socket->wait_until([](auto& frames) { return has_frame(frames, FrameKind::Pong, "keep"); }));
//   socket->send_json({{"type", "transcript"}, {"text", "hello"}});
//   socket->close(1000, "done");                                  // or drop() / drop_mid_frame()

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/loopback_server.h"

namespace voro::testing {

// How long a test waits for something the client should do at once, before giving up and failing. A safety net,
// never a measured delay: every wait returns as soon as its condition holds.
inline constexpr std::chrono::milliseconds kWaitGuard{10'000};

enum class FrameKind : unsigned char { Text, Binary, Ping, Pong, Close };

struct Frame {
  FrameKind kind = FrameKind::Text;
  std::string data{};  // payload; for Close, the reason
  std::uint16_t close_code = 0;
};

bool has_frame(const std::vector<Frame>& frames, FrameKind kind, std::string_view data);

class FakeSocketConnection;

class FakeSocket {
 public:
  explicit FakeSocket(net::ServerRequest upgrade) : upgrade_(std::move(upgrade)) {}

  // The upgrade request as the client sent it.
  const net::ServerRequest& request() const { return upgrade_; }

  void send_text(std::string text);
  void send_json(const nlohmann::json& message) { send_text(message.dump()); }
  void send_binary(std::string bytes);
  void send_ping(std::string payload);
  // The closing handshake: sends a close frame and reads until the client's answers it.
  void close(std::uint16_t code = 1000, std::string reason = {});
  // Closes the TCP connection without a close frame.
  void drop();
  // Sends the start of a binary frame announcing more bytes than follow, then closes the TCP connection.
  void drop_mid_frame();

  // Every frame received from the client, control frames included, in order.
  std::vector<Frame> received() const;
  // Waits until `done(received())` holds; false if the guard ran out first.
  bool wait_until(const std::function<bool(const std::vector<Frame>&)>& done,
                  std::chrono::milliseconds guard = kWaitGuard) const;
  // True once the connection has ended (closing handshake done, or broken).
  bool ended() const;
  bool wait_ended(std::chrono::milliseconds guard = kWaitGuard) const;

  // Used by the service on its own thread.
  void attach(std::weak_ptr<FakeSocketConnection> connection) { connection_ = std::move(connection); }
  void record(Frame frame);
  void mark_ended();

 private:
  friend class FakeSocketConnection;
  struct Outgoing;
  void enqueue(Outgoing outgoing);

  net::ServerRequest upgrade_;
  std::weak_ptr<FakeSocketConnection> connection_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Frame> frames_;
  bool ended_ = false;
};

// What the service does on its own with a WebSocket: when it opens, and for each text or binary frame received.
struct SocketBehaviour {
  std::function<void(FakeSocket&)> on_open;
  std::function<void(FakeSocket&, const Frame&)> on_frame;
};

}  // namespace voro::testing
