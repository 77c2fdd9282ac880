#include "net/one_shot_listener.h"

#include <array>
#include <optional>
#include <vector>

#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "net/with_error.h"

namespace voro::net {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

void close_socket(tcp::socket& socket) {
  error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace

// Everything here is touched only on `executor`, a strand: the accept loop, the readers of accepted connections and
// the closes that cancellation and silence post to it.
struct OneShotListener::Sockets {
  explicit Sockets(const Executor& on) : executor(on), acceptor(on) {}

  void close() {
    for (const auto& held : waiting) {
      if (const auto socket = held.lock()) close_socket(*socket);
    }
    waiting.clear();
    if (connection) close_socket(*connection);
    error_code ignored;
    acceptor.close(ignored);
  }

  // Closes every accepted connection but the one that was heard.
  void close_waiting() {
    for (const auto& held : waiting) {
      const auto socket = held.lock();
      if (socket && socket != connection) close_socket(*socket);
    }
    waiting.clear();
  }

  Executor executor;
  tcp::acceptor acceptor;
  std::vector<std::weak_ptr<tcp::socket>> waiting;  // accepted, not heard from yet
  std::shared_ptr<tcp::socket> connection;          // the one whose bytes came first
  std::optional<std::string> first_bytes;
};

namespace {

// Reads once from an accepted connection. The first to send bytes becomes the listener's connection and stops the
// accept loop; a silent, closed or failed one is closed and forgotten.
Task<void> hear(Runtime& runtime, std::shared_ptr<OneShotListener::Sockets> sockets,
                std::shared_ptr<tcp::socket> socket) {
  const TimerHandle silence =
      runtime.call_after(OneShotListener::kSilenceLimit,
                         [executor = sockets->executor, weak = std::weak_ptr<tcp::socket>(socket)] {
                           asio::post(executor, [weak] {
                             if (const auto held = weak.lock()) close_socket(*held);
                           });
                         });
  std::array<char, OneShotListener::kReadLimit> buffer{};
  error_code error;
  const std::size_t read = co_await socket->async_read_some(asio::buffer(buffer), with_error(error));
  if (read == 0 || sockets->first_bytes || !sockets->acceptor.is_open()) {
    close_socket(*socket);
    co_return;
  }
  sockets->first_bytes = std::string(buffer.data(), read);
  sockets->connection = std::move(socket);
  error_code ignored;
  sockets->acceptor.close(ignored);  // wakes the accept loop
}

}  // namespace

Result<std::unique_ptr<OneShotListener>, std::string> OneShotListener::bind(Executor executor, std::uint16_t port) {
  auto sockets = std::make_shared<Sockets>(executor);
  error_code error;
  tcp::resolver resolver(executor);
  const auto endpoints = resolver.resolve("127.0.0.1", std::to_string(port),
                                          tcp::resolver::numeric_host | tcp::resolver::numeric_service, error);
  if (error) return err(error.message());
  std::optional<std::string> last_failure;
  for (const auto& entry : endpoints) {
    sockets->acceptor.open(entry.endpoint().protocol(), error);
    if (!error) sockets->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) sockets->acceptor.bind(entry.endpoint(), error);
    if (!error) sockets->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (!error) return std::unique_ptr<OneShotListener>(new OneShotListener(std::move(sockets)));
    last_failure = error.message();
    error_code ignored;
    sockets->acceptor.close(ignored);
  }
  return err(last_failure.value_or("could not resolve to any address"));
}

OneShotListener::~OneShotListener() { close(); }

Result<std::uint16_t, std::string> OneShotListener::port() const {
  error_code error;
  const auto endpoint = sockets_->acceptor.local_endpoint(error);
  if (error) return err(error.message());
  return endpoint.port();
}

Task<Result<std::string, ListenerError>> OneShotListener::receive(Runtime& runtime, CancelToken cancel) {
  const auto sockets = sockets_;
  const CancelRegistration on_cancel = cancel.on_cancel([weak = std::weak_ptr<Sockets>(sockets)] {
    if (const auto held = weak.lock()) {
      asio::post(held->executor, [weak] {
        if (const auto still = weak.lock()) still->close();
      });
    }
  });
  for (;;) {
    auto socket = std::make_shared<tcp::socket>(sockets->executor);
    error_code error;
    co_await sockets->acceptor.async_accept(*socket, with_error(error));
    if (cancel.cancelled()) co_return err(ListenerError{ListenerError::Kind::Cancelled, {}});
    if (sockets->first_bytes) {
      sockets->close_waiting();
      co_return *sockets->first_bytes;
    }
    if (error) co_return err(ListenerError{ListenerError::Kind::Accept, error.message()});
    std::erase_if(sockets->waiting, [](const auto& held) { return held.expired(); });
    sockets->waiting.push_back(socket);
    asio::co_spawn(sockets->executor, hear(runtime, sockets, std::move(socket)), asio::detached);
  }
}

Task<Result<void, std::string>> OneShotListener::reply(std::string bytes) {
  const auto sockets = sockets_;
  if (!sockets->connection) co_return err(std::string("no connection to answer"));
  error_code error;
  co_await asio::async_write(*sockets->connection, asio::buffer(bytes), with_error(error));
  if (error) co_return err(error.message());
  co_return Result<void, std::string>{};
}

void OneShotListener::close() { sockets_->close(); }

}  // namespace voro::net
