#include "net/one_shot_listener.h"

#include <array>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/write.hpp>

namespace voro::net {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

auto with_error(error_code& error) { return asio::redirect_error(asio::use_awaitable, error); }

}  // namespace

struct OneShotListener::Sockets {
  explicit Sockets(const Executor& on) : executor(on), acceptor(on), connection(on) {}

  void close() {
    error_code ignored;
    connection.shutdown(tcp::socket::shutdown_both, ignored);
    connection.close(ignored);
    acceptor.close(ignored);
  }

  Executor executor;
  tcp::acceptor acceptor;
  tcp::socket connection;
};

Result<std::unique_ptr<OneShotListener>, std::string> OneShotListener::bind(Executor executor) {
  auto sockets = std::make_shared<Sockets>(executor);
  error_code error;
  tcp::resolver resolver(executor);
  const auto endpoints = resolver.resolve("127.0.0.1", "0", tcp::resolver::numeric_host, error);
  if (error) return err(error.message());
  std::optional<std::string> last_failure;
  for (const auto& entry : endpoints) {
    sockets->acceptor.open(entry.endpoint().protocol(), error);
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

Task<Result<std::string, ListenerError>> OneShotListener::receive(CancelToken cancel) {
  const auto sockets = sockets_;
  const CancelRegistration on_cancel = cancel.on_cancel([weak = std::weak_ptr<Sockets>(sockets)] {
    if (const auto held = weak.lock()) {
      asio::post(held->executor, [weak] {
        if (const auto still = weak.lock()) still->close();
      });
    }
  });
  error_code error;
  co_await sockets->acceptor.async_accept(sockets->connection, with_error(error));
  if (cancel.cancelled()) co_return err(ListenerError{ListenerError::Kind::Cancelled, {}});
  if (error) co_return err(ListenerError{ListenerError::Kind::Accept, error.message()});

  std::array<char, kReadLimit> buffer{};
  const std::size_t read = co_await sockets->connection.async_read_some(asio::buffer(buffer), with_error(error));
  if (cancel.cancelled()) co_return err(ListenerError{ListenerError::Kind::Cancelled, {}});
  if (error && error != asio::error::eof) co_return err(ListenerError{ListenerError::Kind::Read, error.message()});
  co_return std::string(buffer.data(), read);
}

Task<void> OneShotListener::reply(std::string bytes) {
  const auto sockets = sockets_;
  error_code ignored;
  co_await asio::async_write(sockets->connection, asio::buffer(bytes), with_error(ignored));
}

void OneShotListener::close() { sockets_->close(); }

}  // namespace voro::net
