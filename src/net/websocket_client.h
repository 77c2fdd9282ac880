#pragma once
// The WebSocket client on Boost.Beast, for coroutine tasks on the runtime: ws:// and wss:// (TLS with certificate
// and host-name verification against the system's roots), extra upgrade headers, text and binary frames, a close
// with code and reason, and cancellation from any thread. Every ping the peer sends while a read is outstanding is
// answered with a pong carrying the ping's payload, so keep one read() pending for as long as the connection
// lives. Connect time-out, write time-out and TCP keep-alive are off unless asked for.
//
//   runtime.spawn([&]() -> voro::net::Task<void> {            // a task of its own: its own strand
//     auto url = voro::net::websocket_base_from_api_base(api_base);  // "http://" -> "ws://", "https://" -> "wss://"
//     voro::net::WsRequest request{.url = *url + "/v1/dictation/stream",
//                                  .headers = {{"authorization", "Bearer " + token}}};
//     auto socket = co_await voro::net::WebSocket::connect(runtime, request, {}, stop.token());
//     if (!socket) co_return;                                   // socket.error().kind / .message
//     co_await socket->send_binary(std::move(pcm));
//     auto message = co_await socket->read();                   // Text, Binary or Close
//     co_await socket->close(1000, "done");                     // waits for the peer's close frame
//   });
//   stop.cancel();                                              // from any thread: pending operations end Cancelled
//
// One WebSocket belongs to the task that connected it: start its operations only from that task's strand (child
// coroutines co_spawned on `co_await this_coro::executor` qualify). At most one read and one send or close may be
// pending at a time; a read and a send may be pending together. Destroying it drops the connection at once.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "net/cancel.h"
#include "net/headers.h"
#include "net/runtime.h"

namespace voro::net {

struct WsRequest {
  std::string url;    // ws://host[:port]/path or wss://...
  Headers headers{};  // added to the upgrade request after the client's own
};

struct WsOptions {
  // Name resolution, TCP connection, TLS handshake and the upgrade together, on the runtime's clock.
  std::optional<std::chrono::steady_clock::duration> connect_timeout{};
  // For each frame sent; a frame that cannot be written in time fails and drops the connection.
  std::optional<std::chrono::steady_clock::duration> write_timeout{};
  // Enables TCP keep-alive probes on the socket.
  bool tcp_keepalive = false;
  // With tcp_keepalive: the first probe after this much silence, then one per interval (the system's timing,
  // two hours to the first probe, when unset).
  std::optional<std::chrono::seconds> keepalive_idle{};
  std::optional<std::chrono::seconds> keepalive_interval{};
  // Data or probes left unacknowledged this long drop the connection, so a dead peer becomes a read or write
  // failure instead of a silent wait.
  std::optional<std::chrono::milliseconds> tcp_user_timeout{};
};

enum class WsMessageKind : unsigned char { Text, Binary, Close };

// No status code: close() sends a close frame without payload for it, and a peer's close frame without one reads
// as it. The code itself is never sent.
inline constexpr std::uint16_t kNoCloseCode = 1005;

struct WsMessage {
  WsMessageKind kind = WsMessageKind::Text;
  std::string data{};                       // the payload; for Close, the peer's reason
  std::uint16_t close_code = kNoCloseCode;  // for Close only
};

enum class WsErrorKind : unsigned char {
  InvalidRequest,  // malformed or non-WebSocket URL, invalid header
  Connect,         // name resolution or TCP connection failed
  Tls,             // TLS handshake or certificate verification failed
  Handshake,       // the server refused the upgrade (see status) or broke the upgrade exchange
  Timeout,         // connect or write time-out
  Io,              // the connection failed after it was made (reset, closed without a close frame, bad frame)
  Cancelled,       // the cancellation token fired or cancel() was called
};

struct WsError {
  WsErrorKind kind = WsErrorKind::Io;
  std::string message{};
  std::uint16_t status = 0;  // the HTTP status of a refused upgrade
};

class WebSocket {
 public:
  static Task<Result<WebSocket, WsError>> connect(Runtime& runtime, WsRequest request, WsOptions options = {},
                                                  CancelToken cancel = {});

  WebSocket(WebSocket&&) noexcept;
  WebSocket& operator=(WebSocket&&) noexcept;
  ~WebSocket();

  // The next text or binary message, or the peer's close frame (after which the connection is done).
  Task<Result<WsMessage, WsError>> read();
  Task<Result<void, WsError>> send_text(std::string text);
  Task<Result<void, WsError>> send_binary(std::vector<std::uint8_t> bytes);
  // Sends a close frame and waits for the peer's; kNoCloseCode sends one without payload (no code, no reason).
  Task<Result<void, WsError>> close(std::uint16_t code = 1000, std::string reason = {});
  // Thread-safe: ends pending and later operations with Cancelled and drops the connection.
  void cancel();

  class Impl;

 private:
  explicit WebSocket(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace voro::net
