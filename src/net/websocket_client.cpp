#include "net/websocket_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "net/redact.h"
#include "net/url.h"
#include "net/with_error.h"

namespace voro::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr std::string_view kWebsocketClientLogTarget = "voro_desktop_lib::websocket";

std::string host_header(const ParsedUrl& url) {
  const bool ipv6 = url.host.find(':') != std::string::npos;
  std::string host = ipv6 ? "[" + url.host + "]" : url.host;
  const std::uint16_t default_port = url.secure() ? 443 : 80;
  if (url.port != default_port) host += ":" + std::to_string(url.port);
  return host;
}

}  // namespace

// The connection behind a WebSocket. Its members are touched only on the owning task's strand; other threads
// reach it through abort_from_anywhere, which posts there.
class WebSocket::Impl : public std::enable_shared_from_this<WebSocket::Impl> {
 public:
  Impl(Executor executor, Runtime& runtime, WsOptions options)
      : executor_(std::move(executor)), runtime_(runtime), options_(options) {}
  virtual ~Impl() = default;

  virtual Task<Result<void, WsError>> open(const ParsedUrl& url, const Headers& headers) = 0;
  virtual Task<Result<WsMessage, WsError>> read() = 0;
  virtual Task<Result<void, WsError>> write(bool text, std::string_view bytes) = 0;
  virtual Task<Result<void, WsError>> close(std::uint16_t code, std::string reason) = 0;

  void watch(const CancelToken& cancel) {
    on_cancel_ = cancel.on_cancel([weak = weak_from_this()] {
      if (const auto self = weak.lock()) self->abort_from_anywhere(WsErrorKind::Cancelled);
    });
  }

  void abort_from_anywhere(WsErrorKind reason) {
    asio::post(executor_, [weak = weak_from_this(), reason] {
      if (const auto self = weak.lock()) self->abort(reason);
    });
  }

  // Starts a timer that aborts the connection with Timeout unless the returned handle is destroyed first.
  TimerHandle arm(const std::optional<std::chrono::steady_clock::duration>& limit) {
    if (!limit) return {};
    return runtime_.call_after(*limit, [weak = weak_from_this()] {
      if (const auto self = weak.lock()) self->abort_from_anywhere(WsErrorKind::Timeout);
    });
  }

 protected:
  void abort(WsErrorKind reason) {
    if (!aborted_) aborted_ = reason;
    drop();
  }
  virtual void drop() = 0;

  // The error for a failed operation: an abort explains it better than the socket error it caused.
  WsError failure(WsErrorKind kind, const error_code& error) const {
    if (aborted_ == WsErrorKind::Cancelled) return {WsErrorKind::Cancelled, "websocket operation cancelled"};
    if (aborted_ == WsErrorKind::Timeout) return {WsErrorKind::Timeout, "websocket operation timed out"};
    return {kind, error.message()};
  }
  std::optional<WsError> aborted_error() const {
    if (!aborted_) return std::nullopt;
    return failure(WsErrorKind::Cancelled, {});
  }

  Executor executor_;
  Runtime& runtime_;
  WsOptions options_;
  std::optional<WsErrorKind> aborted_;

 private:
  CancelRegistration on_cancel_;
};

namespace {

// Best effort: a system without one of these options keeps its own timing.
void apply_socket_options(tcp::socket& socket, const WsOptions& options) {
  const int fd = socket.native_handle();
  const auto set = [fd](int level, int name, long long value) {
    const int number = static_cast<int>(value);
    (void)::setsockopt(fd, level, name, &number, sizeof number);
  };
  if (options.tcp_keepalive) {
    set(SOL_SOCKET, SO_KEEPALIVE, 1);
    if (options.keepalive_idle) set(IPPROTO_TCP, TCP_KEEPIDLE, options.keepalive_idle->count());
    if (options.keepalive_interval) set(IPPROTO_TCP, TCP_KEEPINTVL, options.keepalive_interval->count());
  }
  if (options.tcp_user_timeout) set(IPPROTO_TCP, TCP_USER_TIMEOUT, options.tcp_user_timeout->count());
}

template <class NextLayer>
class Connection final : public WebSocket::Impl {
  static constexpr bool kTls = !std::is_same_v<NextLayer, beast::tcp_stream>;

 public:
  Connection(Executor executor, Runtime& runtime, WsOptions options)
      : Impl(executor, runtime, options), tls_(asio::ssl::context::tls_client), ws_(make_stream(executor)) {}

  Task<Result<void, WsError>> open(const ParsedUrl& url, const Headers& headers) override {
    const TimerHandle limit = arm(options_.connect_timeout);
    error_code error;
    tcp::resolver resolver(executor_);
    const std::string port = std::to_string(url.port);  // named: see the co_await note in runtime.h
    const auto endpoints = co_await resolver.async_resolve(url.host, port, with_error(error));
    if (aborted_ || error) co_return err(failure(WsErrorKind::Connect, error));
    co_await beast::get_lowest_layer(ws_).async_connect(endpoints, with_error(error));
    if (aborted_ || error) co_return err(failure(WsErrorKind::Connect, error));
    apply_socket_options(beast::get_lowest_layer(ws_).socket(), options_);

    if constexpr (kTls) {
      auto& tls_stream = ws_.next_layer();
      // Server name indication: virtual hosts pick their certificate by it.
      // (SSL_set_tlsext_host_name spelled out: the macro casts in a way the warnings refuse.)
      if (SSL_ctrl(tls_stream.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                   const_cast<char*>(url.host.c_str())) != 1) {
        co_return err(WsError{WsErrorKind::Tls, "cannot set the TLS server name"});
      }
      tls_stream.set_verify_mode(asio::ssl::verify_peer);
      tls_stream.set_verify_callback(asio::ssl::host_name_verification(url.host));
      co_await tls_stream.async_handshake(asio::ssl::stream_base::client, with_error(error));
      if (aborted_ || error) co_return err(failure(WsErrorKind::Tls, error));
    }

    ws_.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
      for (const auto& header : headers) request.insert(header.name, header.value);
    }));
    websocket::response_type response;
    const std::string host = host_header(url);
    co_await ws_.async_handshake(response, host, url.target, with_error(error));
    if (aborted_) co_return err(failure(WsErrorKind::Handshake, error));
    if (error) {
      WsError refused = failure(WsErrorKind::Handshake, error);
      if (error == websocket::error::upgrade_declined) {
        refused.status = static_cast<std::uint16_t>(response.result_int());
        refused.message = "websocket upgrade refused: HTTP " + std::to_string(refused.status);
      }
      co_return err(std::move(refused));
    }
    co_return Result<void, WsError>{};
  }

  Task<Result<WsMessage, WsError>> read() override {
    if (auto aborted = aborted_error()) co_return err(std::move(*aborted));
    beast::flat_buffer buffer;
    error_code error;
    co_await ws_.async_read(buffer, with_error(error));
    if (error == websocket::error::closed && !aborted_) {
      const auto& reason = ws_.reason();
      co_return WsMessage{WsMessageKind::Close, std::string(reason.reason.c_str()), reason.code};
    }
    if (aborted_ || error) co_return err(failure(WsErrorKind::Io, error));
    co_return WsMessage{ws_.got_text() ? WsMessageKind::Text : WsMessageKind::Binary,
                        beast::buffers_to_string(buffer.data())};
  }

  Task<Result<void, WsError>> write(bool text, std::string_view bytes) override {
    if (auto aborted = aborted_error()) co_return err(std::move(*aborted));
    const TimerHandle limit = arm(options_.write_timeout);
    error_code error;
    ws_.text(text);
    co_await ws_.async_write(asio::buffer(bytes.data(), bytes.size()), with_error(error));
    if (aborted_ || error) co_return err(failure(WsErrorKind::Io, error));
    co_return Result<void, WsError>{};
  }

  Task<Result<void, WsError>> close(std::uint16_t code, std::string reason) override {
    if (auto aborted = aborted_error()) co_return err(std::move(*aborted));
    const TimerHandle limit = arm(options_.write_timeout);
    // No status is sent as a close frame without payload: 1005 only stands for that and must never be on the wire.
    const websocket::close_reason close_reason = code == kNoCloseCode
                                                     ? websocket::close_reason()
                                                     : websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    error_code error;
    co_await ws_.async_close(close_reason, with_error(error));
    if (aborted_ || error) co_return err(failure(WsErrorKind::Io, error));
    co_return Result<void, WsError>{};
  }

 protected:
  void drop() override {
    error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  websocket::stream<NextLayer> make_stream(const Executor& executor) {
    if constexpr (kTls) {
      tls_.set_default_verify_paths();
      tls_.set_verify_mode(asio::ssl::verify_peer);
      return websocket::stream<NextLayer>(executor, tls_);
    } else {
      return websocket::stream<NextLayer>(executor);
    }
  }

  asio::ssl::context tls_;  // before ws_: the TLS stream refers to it
  websocket::stream<NextLayer> ws_;
};

}  // namespace

Task<Result<WebSocket, WsError>> WebSocket::connect(Runtime& runtime, WsRequest request, WsOptions options,
                                                    CancelToken cancel) {
  const auto url = parse_url(request.url);
  if (!url) co_return err(WsError{WsErrorKind::InvalidRequest, "invalid websocket URL: " + url.error()});
  if (url->scheme != "ws" && url->scheme != "wss") {
    co_return err(WsError{WsErrorKind::InvalidRequest, "invalid websocket URL: unsupported scheme " + url->scheme});
  }
  for (const auto& header : request.headers) {
    if (!is_valid_header_name(header.name) || !is_valid_header_value(header.value)) {
      co_return err(WsError{WsErrorKind::InvalidRequest, "invalid websocket header " + header.name});
    }
  }
  if (cancel.cancelled()) co_return err(WsError{WsErrorKind::Cancelled, "websocket operation cancelled"});
  log_request(kWebsocketClientLogTarget, "GET", request.url, request.headers);

  const Executor executor = co_await asio::this_coro::executor;
  std::shared_ptr<Impl> impl;
  if (url->secure()) {
    impl = std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(executor, runtime, options);
  } else {
    impl = std::make_shared<Connection<beast::tcp_stream>>(executor, runtime, options);
  }
  impl->watch(cancel);
  auto opened = co_await impl->open(*url, request.headers);
  if (!opened) co_return err(std::move(opened.error()));
  co_return WebSocket(std::move(impl));
}

WebSocket::WebSocket(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebSocket::WebSocket(WebSocket&&) noexcept = default;
WebSocket& WebSocket::operator=(WebSocket&&) noexcept = default;
WebSocket::~WebSocket() { cancel(); }

// Each operation holds the connection, so a sibling coroutine still waiting on it stays safe after the WebSocket
// itself is gone (the destructor has aborted it by then).
Task<Result<WsMessage, WsError>> WebSocket::read() {
  const auto connection = impl_;
  co_return co_await connection->read();
}

Task<Result<void, WsError>> WebSocket::send_text(std::string text) {
  const auto connection = impl_;
  co_return co_await connection->write(true, text);
}

Task<Result<void, WsError>> WebSocket::send_binary(std::vector<std::uint8_t> bytes) {
  const auto connection = impl_;
  co_return co_await connection->write(false,
                                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Task<Result<void, WsError>> WebSocket::close(std::uint16_t code, std::string reason) {
  const auto connection = impl_;
  co_return co_await connection->close(code, std::move(reason));
}

void WebSocket::cancel() {
  if (impl_) impl_->abort_from_anywhere(WsErrorKind::Cancelled);
}

}  // namespace voro::net
