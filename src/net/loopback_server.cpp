#include "net/loopback_server.h"

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "net/loopback_upgrade.h"
#include "net/url.h"
#include "net/with_error.h"

namespace voro::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr std::string_view kLoopbackServerLogTarget = "voro_desktop_lib::loopback";

ServerRequest to_request(const http::request<http::string_body>& raw) {
  ServerRequest request;
  request.method = std::string(raw.method_string());
  request.target = std::string(raw.target());
  auto [path, query] = split_target(request.target);
  request.path = std::move(path);
  request.query = std::move(query);
  for (const auto& field : raw)
    request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  request.body = raw.body();
  return request;
}

ServerResponse with_content_type(std::uint16_t status, std::string body, std::string type) {
  ServerResponse response;
  response.status = status;
  response.headers.push_back({"content-type", std::move(type)});
  response.body = std::move(body);
  return response;
}

}  // namespace

std::optional<std::string> ServerRequest::query_param(std::string_view name) const {
  for (auto& [key, value] : parse_query(query)) {
    if (key == name) return std::move(value);
  }
  return std::nullopt;
}

ServerResponse ServerResponse::text(std::uint16_t status, std::string body) {
  return with_content_type(status, std::move(body), "text/plain; charset=utf-8");
}

ServerResponse ServerResponse::html(std::uint16_t status, std::string body) {
  return with_content_type(status, std::move(body), "text/html; charset=utf-8");
}

ServerResponse ServerResponse::json(std::uint16_t status, const nlohmann::json& body) {
  return with_content_type(status, body.dump(), "application/json");
}

class LoopbackServer::Impl {
 public:
  Impl(RequestHandler handler, LoopbackServerOptions options)
      : handler_(std::move(handler)),
        options_(std::move(options)),
        io_(std::make_unique<asio::io_context>(1)),
        acceptor_(std::make_unique<tcp::acceptor>(*io_)) {}

  ~Impl() { stop(); }

  Result<void, std::string> listen() {
    error_code error;
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), options_.port);
    acceptor_->open(endpoint.protocol(), error);
    if (!error) acceptor_->set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor_->bind(endpoint, error);
    if (!error) acceptor_->listen(asio::socket_base::max_listen_connections, error);
    if (error) return err("cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " + error.message());
    port_ = acceptor_->local_endpoint().port();
    asio::co_spawn(*io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_->run(); });
    return {};
  }

  std::uint16_t port() const { return port_; }

  void stop() {
    if (!io_) return;
    io_->stop();
    if (thread_.joinable()) thread_.join();
    // Destroying the context destroys every pending connection with it, which closes their sockets.
    acceptor_.reset();
    io_.reset();
  }

 private:
  asio::awaitable<void> accept_loop() {
    for (;;) {
      error_code error;
      tcp::socket socket = co_await acceptor_->async_accept(with_error(error));
      if (error == asio::error::operation_aborted || !acceptor_->is_open()) co_return;
      if (error) continue;
      asio::co_spawn(*io_, serve(beast::tcp_stream(std::move(socket))), asio::detached);
    }
  }

  asio::awaitable<void> serve(beast::tcp_stream stream) {
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(options_.body_limit);
      error_code error;
      co_await http::async_read(stream, buffer, parser, with_error(error));
      if (error) co_return;
      auto raw = parser.release();
      ServerRequest request = to_request(raw);
      if (options_.upgrade && beast::websocket::is_upgrade(raw)) {
        options_.upgrade(UpgradeRequest{std::move(request), std::move(raw), std::move(stream)});
        co_return;
      }

      const ServerResponse response = respond(request);
      if (response.action == ReplyAction::Drop) co_return;  // the stream closes as the coroutine ends
      if (response.action == ReplyAction::Silence) {
        // Hold the connection until the client gives up; whatever it sends meanwhile is read and dropped.
        while (!error) co_await stream.async_read_some(buffer.prepare(4096), with_error(error));
        co_return;
      }

      http::response<http::string_body> reply;
      reply.version(raw.version());
      reply.result(response.status);
      for (const auto& header : response.headers) reply.insert(header.name, header.value);
      reply.body() = response.body;
      reply.keep_alive(raw.keep_alive());
      reply.prepare_payload();
      co_await http::async_write(stream, reply, with_error(error));
      if (error || !reply.keep_alive()) {
        stream.socket().shutdown(tcp::socket::shutdown_send, error);
        co_return;
      }
    }
  }

  ServerResponse respond(const ServerRequest& request) {
    try {
      return handler_(request);
    } catch (const std::exception& failure) {
      log::error(kLoopbackServerLogTarget, "loopback handler failed",
                 {{"path", request.path}, {"error", failure.what()}});
      return ServerResponse::text(500, "internal error");
    }
  }

  RequestHandler handler_;
  LoopbackServerOptions options_;
  std::unique_ptr<asio::io_context> io_;
  std::unique_ptr<tcp::acceptor> acceptor_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

Result<std::unique_ptr<LoopbackServer>, std::string> LoopbackServer::start(RequestHandler handler,
                                                                           LoopbackServerOptions options) {
  auto impl = std::make_unique<Impl>(std::move(handler), std::move(options));
  if (auto listening = impl->listen(); !listening) return err(std::move(listening.error()));
  return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(impl)));
}

LoopbackServer::LoopbackServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoopbackServer::~LoopbackServer() = default;

std::uint16_t LoopbackServer::port() const { return impl_->port(); }
std::string LoopbackServer::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port()); }
void LoopbackServer::stop() { impl_->stop(); }

}  // namespace voro::net
