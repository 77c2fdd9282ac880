#pragma once
// The HTTP client on libcurl: one request in, status, headers and body out, or an HttpError. TLS verification is
// always on (peer and host name); the usual proxy variables (http_proxy, https_proxy, all_proxy, no_proxy) are
// honoured; redirects are followed (http and https only) unless the request says not to; the URL's path is sent as it stands, dot segments
// included. Only a connect time-out is set by default (4 s): a
// request has no overall time-out unless it asks for one. Bodies and credentials never reach the log. libcurl is
// opened by the first request (net/curl_library.h); where it cannot be, every request fails as a Transport error
// that names the cause.
//
//   voro::net::Runtime runtime;
//   voro::net::HttpClient http(runtime);
//   voro::net::HttpRequest request{.method = voro::net::HttpMethod::Post, .url = base + "/auth/token/refresh"};
//   request.headers.push_back({"authorization", "Bearer " + token});
//   request.set_json_body(R"({"refresh_token":"..."})");
//   request.timeout = std::chrono::seconds(5);                 // optional total deadline
//   auto answer = http.send(request, cancel.token());          // blocking: a worker or blocking-pool thread
//   auto later = co_await http.send_async(request, token);     // from a coroutine on the runtime
//   if (!answer) { answer.error().is_connect(); answer.error().is_timeout(); answer.error().message; }
//   else         { answer->status; answer->body; find_header(answer->headers, "content-type"); }

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "net/cancel.h"
#include "net/headers.h"
#include "net/runtime.h"

namespace voro::net {

enum class HttpMethod : unsigned char { Get, Post, Put, Patch, Delete, Head };
std::string_view method_name(HttpMethod method);

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  Headers headers{};
  std::optional<std::string> body{};
  // Total deadline from the moment the request starts; none by default.
  std::optional<std::chrono::steady_clock::duration> timeout{};
  // Ends the request once no byte has arrived for this long (from its start, then from the last byte); for large
  // downloads that may take long as a whole but must keep moving. None by default.
  std::optional<std::chrono::steady_clock::duration> stall_timeout{};
  // False: a redirect answer is the final answer (its "location" header says where), for callers that check each
  // hop themselves.
  bool follow_redirects = true;
  // The most body bytes taken: a larger Content-Length, or a body growing past it, ends the request with TooLarge
  // as soon as that is known. None by default.
  std::optional<std::size_t> max_body_bytes{};

  // Attaches JSON text as the body with the content type "application/json".
  void set_json_body(std::string json_text);
  void set_json_body(const nlohmann::json& value);
};

struct HttpResponse {
  std::uint16_t status = 0;
  Headers headers{};  // of the final response after redirects
  std::string body{};
};

enum class HttpErrorKind : unsigned char {
  InvalidRequest,  // malformed URL, unsupported scheme, invalid header
  Connect,         // name resolution or TCP connection failed
  Tls,             // handshake or certificate verification failed
  Timeout,         // the connect time-out, the request's own deadline or its stall limit passed
  Transport,       // the connection failed after it was made (reset, closed mid-response)
  Cancelled,       // the caller's cancellation token fired
  TooLarge,        // the body would pass the request's max_body_bytes
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Transport;
  std::string message{};
  // True when the server could not be reached: resolution, connection, TLS handshake, connect time-out. A request
  // that could not even be formed (InvalidRequest) is not a connection failure.
  bool during_connect = false;
  // True when a response's status line had arrived: the failure came while its headers or body were read.
  bool answered = false;

  bool is_connect() const { return during_connect; }
  bool is_timeout() const { return kind == HttpErrorKind::Timeout; }
};

struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout{4000};  // 0: libcurl's own default
};

class HttpClient {
 public:
  // Deadlines are measured on the runtime's clock; send_async runs on its blocking pool.
  explicit HttpClient(Runtime& runtime, HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Thread-safe. Blocks until the answer is complete, the deadline passes or `cancel` fires; the last two
  // abandon the transfer at once.
  Result<HttpResponse, HttpError> send(const HttpRequest& request, const CancelToken& cancel = {}) const;
  Task<Result<HttpResponse, HttpError>> send_async(HttpRequest request, CancelToken cancel = {}) const;

 private:
  struct Shared;
  Runtime& runtime_;
  HttpClientOptions options_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace voro::net
