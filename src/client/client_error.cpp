#include "client/client_error.h"

#include <fmt/format.h>

#include "base/text.h"
#include "client/status_reason.h"
#include "net/redact.h"
#include "protocol/json/record.h"

namespace voro::client {
namespace {

constexpr std::size_t kMaxErrorBytes = 240;

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

std::string ClientError::text() const {
  return std::visit(Overload{
                        [](const HttpFailure& http) { return "http: " + http.message; },
                        [](const SessionError& session) { return "session: " + session.text(); },
                        [](const ApiFailure& api) {
                          return fmt::format("api {}: {}", status_line(api.status), api.body.error);
                        },
                        [](const NotAuthenticated&) { return std::string(kNotAuthenticatedText); },
                    },
                    failure);
}

bool ClientError::is_connect() const {
  const auto* http = as<HttpFailure>();
  return http != nullptr && http->connect;
}

bool ClientError::is_timeout() const {
  const auto* http = as<HttpFailure>();
  return http != nullptr && http->timeout;
}

protocol::ApiErrorResponse api_error_message(std::uint16_t status, std::string_view path, std::string_view body) {
  if (auto record = protocol::json::parse<protocol::ApiErrorResponse>(body)) {
    record->error = net::redact_text(record->error);
    return std::move(*record);
  }
  const std::string text = net::redact_text(to_valid_utf8(body));
  const std::string_view trimmed = trim(text);
  protocol::ApiErrorResponse record;
  if (trimmed.size() > kMaxErrorBytes) {
    record.error = fmt::format("{}…", cut_at_char_boundary(trimmed, kMaxErrorBytes));
  } else if (!trimmed.empty()) {
    record.error = std::string(trimmed);
  } else if (status == 400) {
    record.error = fmt::format("Bad request to {} — check the Voro service's logs for details", path);
  } else if (status == 404) {
    record.error = fmt::format("Voro server route not found ({}) — restart the Voro service after updating", path);
  } else {
    record.error = status_line(status);
  }
  return record;
}

}  // namespace voro::client
