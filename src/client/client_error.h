#pragma once
// The one error of every request to the Voro service, and the error record built from a failing answer.
//
//   if (!answer) {
//     answer.error().text();                                     // "api 404 Not Found: ...", "not authenticated"
//     if (const auto* api = answer.error().as<client::ApiFailure>()) branch_on(api->body.code);
//     if (answer.error().is_timeout()) say_it_took_too_long();
//   }
//
// No text here ever holds a token or an authorization header.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "client/session_store.h"
#include "protocol/auth.h"

namespace voro::client {

// The web interface compares error texts with this one to ask the user to sign in.
inline constexpr std::string_view kNotAuthenticatedText = "not authenticated";

// Transport failure, invalid URL, or a successful answer that could not be read or decoded.
struct HttpFailure {
  std::string message;   // the HTTP client's description, e.g. "error decoding response body"
  bool connect = false;  // the request never reached the service
  bool timeout = false;  // the connect time-out or the caller's time limit passed
};

// The service answered with a status outside 200-299.
struct ApiFailure {
  std::uint16_t status = 0;
  protocol::ApiErrorResponse body;
};

// An operation that needs the bearer token was called on a client whose session holds none; nothing was sent.
struct NotAuthenticated {};

struct ClientError {
  using Failure = std::variant<HttpFailure, SessionError, ApiFailure, NotAuthenticated>;
  Failure failure;

  ClientError() = default;  // Result<void, ClientError> holds one; never handed out as a failure
  template <class F>
    requires std::is_constructible_v<Failure, F&&>
  ClientError(F&& kind) : failure(std::forward<F>(kind)) {}  // NOLINT: every kind is a ClientError

  // The failure when it is of kind F, else null.
  template <class F>
  const F* as() const {
    return std::get_if<F>(&failure);
  }
  // "http: {}", "session: {}", "api {code} {reason}: {error}" or "not authenticated".
  std::string text() const;
  bool is_connect() const;
  bool is_timeout() const;
};

// The error record of a failing answer: the body itself when it reads as an ApiErrorResponse, else a record whose
// `error` is the trimmed body (cut after 240 bytes with "…"), or a sentence naming the path when the body is
// blank. The credentials a service may echo in its error (signed links, tokens) are redacted from `error`.
protocol::ApiErrorResponse api_error_message(std::uint16_t status, std::string_view path, std::string_view body);

}  // namespace voro::client
