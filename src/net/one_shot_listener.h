#pragma once
// A listener on 127.0.0.1, on a port the caller names (0: one the system picks), that serves exactly one request
// with one read. A browser redirect ends a flow with one GET whose first line says everything, so the request is
// judged on the bytes of that single read and nothing here parses HTTP: the caller decides what, if anything, to
// answer.
//
// Any local program can connect to the port. A connection only counts once it has sent something: one that
// stays silent for kSilenceLimit, or closes or fails before sending, is closed and the listener goes on
// accepting, so an idle connection cannot hold the port until the caller gives up. The first connection to send
// bytes wins; the others are closed.
//
//   auto listener = net::OneShotListener::bind(co_await boost::asio::this_coro::executor, 0);
//   auto port = (*listener)->port();                                          // for the redirect URI
//   auto bytes = co_await (*listener)->receive(runtime, deadline.token());    // the first request's first read
//   if (bytes) written = co_await (*listener)->reply(answer_for(*bytes));     // the system's text on failure
//   (*listener)->close();                                               // the destructor closes too
//
// Every operation runs on the executor given to bind(): once receive() was awaited, the listener is used, closed and
// destroyed only in a coroutine on that executor, as in the example, because its own handlers close the same
// sockets there. A cancellation may fire from any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "net/cancel.h"
#include "net/runtime.h"

namespace voro::net {

struct ListenerError {
  enum class Kind : unsigned char { Accept, Cancelled };
  Kind kind;
  std::string detail;  // the system's text; empty for Cancelled
};

class OneShotListener {
 public:
  static constexpr std::size_t kReadLimit = 4096;
  // How long an accepted connection may stay silent before it is closed.
  static constexpr std::chrono::seconds kSilenceLimit{5};

  // Binds "127.0.0.1:<port>", trying each address it resolves to in order. The error is the last attempt's text,
  // or "could not resolve to any address". A fixed port is free again as soon as an earlier listener closed (a
  // connection it served may linger in TIME_WAIT), but never while another listener holds it.
  static Result<std::unique_ptr<OneShotListener>, std::string> bind(Executor executor, std::uint16_t port);
  ~OneShotListener();
  OneShotListener(const OneShotListener&) = delete;
  OneShotListener& operator=(const OneShotListener&) = delete;

  // The bound port, or the system's text when it cannot be read.
  Result<std::uint16_t, std::string> port() const;
  // Accepts connections until one sends bytes and answers its first read, at most kReadLimit bytes: a request
  // sent in pieces is judged on its first piece. Silence is timed on `runtime`'s clock. `cancel` firing ends the
  // wait with Cancelled.
  Task<Result<std::string, ListenerError>> receive(Runtime& runtime, CancelToken cancel);
  // Writes `bytes` whole on the connection whose request receive() answered; the system's text when it cannot.
  Task<Result<void, std::string>> reply(std::string bytes);
  // Closes the connection and the listener.
  void close();

  struct Sockets;

 private:
  explicit OneShotListener(std::shared_ptr<Sockets> sockets) : sockets_(std::move(sockets)) {}
  std::shared_ptr<Sockets> sockets_;
};

}  // namespace voro::net
