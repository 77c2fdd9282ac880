#pragma once
// The one place that decides what of a request may reach a log line. Authorization and proxy-authorization
// headers, cookies, API keys and tokens are replaced by "[redacted]"; bodies are never logged at all.
//
//   voro::net::log_request("voro_desktop_lib::client", "POST", url, headers);   // "http request" method=POST url=...
//   std::string safe = voro::net::redact_url("http://127.0.0.1:5123/callback?code=abc&state=x");
//   // -> "http://127.0.0.1:5123/callback?code=[redacted]&state=[redacted]"

#include <string>
#include <string_view>

#include "net/headers.h"

namespace voro::net {

inline constexpr std::string_view kRedacted = "[redacted]";

bool is_secret_header(std::string_view name);
// A query parameter whose value is a credential (tokens, codes, passwords, keys, signatures).
bool is_secret_query_key(std::string_view key);

// "name: value" lines joined by "; ", secret values replaced.
std::string redact_headers(const Headers& headers);
// The URL with the user information and the values of secret query parameters replaced and the fragment dropped,
// cut after 160 characters ("…") so that it stays readable inside an error text.
std::string redact_url(std::string_view url);

// Logs one request at debug level without its body: method, redacted URL and redacted headers.
void log_request(std::string_view target, std::string_view method, std::string_view url, const Headers& headers);

}  // namespace voro::net
