#pragma once
// The one place that decides what of a request, or of a text a service sent, may reach a log line or the screen.
// Authorization and proxy-authorization headers, cookies, API keys, tokens, passwords, sessions and signatures are
// replaced by "[redacted]"; request bodies are never logged at all.
//
//   voro::net::log_request("voro_desktop_lib::client", "POST", url, headers);   // "http request" method=POST url=...
//   std::string safe = voro::net::redact_url("http://127.0.0.1:5123/callback?code=abc&state=x");
//   // -> "http://127.0.0.1:5123/callback?code=[redacted]&state=[redacted]"
//   std::string shown = voro::net::redact_text("Upload failed: https://b/o?X-Amz-Signature=9f&a=1");
//   // -> "Upload failed: https://b/o?X-Amz-Signature=[redacted]&a=1"

#include <string>
#include <string_view>

#include "net/headers.h"

namespace voro::net {

inline constexpr std::string_view kRedacted = "[redacted]";

// A key whose value is a credential wherever it stands (a query, a form, JSON, a header: "Authorization",
// "Set-Cookie"). Names are read as words
// ("X-Amz-Signature": x, amz, signature; "sessionToken": session, token), so that "key", "auth", "session", "pass"
// and "sig" count only as whole words and ordinary names holding the same letters ("author", "keyboard", "passed")
// stay readable; a name holding "token", "secret", "password", "signature", "credential", "jwt", "cookie" or
// "api_key" counts wherever that stands in it.
bool is_secret_key(std::string_view key);
// A query parameter whose value is a credential: a secret key, or the sign-in redirect's "code" and "state".
bool is_secret_query_key(std::string_view key);

// "name: value" lines joined by "; ", secret values replaced.
std::string redact_headers(const Headers& headers);
// The URL with the user information and the values of secret query parameters replaced (also those of an address
// nested, percent-encoded, in another parameter) and the fragment dropped, cut after 160 characters ("…") so that
// it stays readable inside an error text.
std::string redact_url(std::string_view url);

// A text a service sent (an error body, a provider's message), with every credential in it replaced before it is
// shown or logged: the values of secret keys in URL queries and fragments, forms ("token=…", "password = …"), JSON
// ("\"token\":…", also inside escaped JSON text; the JSON stays readable), dicts as services print them
// ("{'token': '…'}", "b'…'", "u'…'", "r'…'") and HTML tables ("<td>client_secret</td><td>…</td>"), headers
// ("Authorization: …", "Proxy-Authorization = Basic …", "X-Api-Key: …"), the user information of URLs, bearer and
// basic credentials ("Bearer eyJ…") and bare JSON web tokens. The value may stand after any separator: blanks, line
// breaks, folded header lines, tags ("Authorization: Bearer" then the token on the next line). Escaped texts are
// read too, percent-encoded to any depth ("next=%2Fhome%3Ftoken%3D…", "token%2525253D…"), as HTML entities
// ("{&quot;client_secret&quot;: …}") or JSON escapes, and the escaped value is replaced as written. Everything else
// is kept as it is, and a redacted text comes back unchanged.
std::string redact_text(std::string_view text);

// Logs one request at debug level without its body: method, redacted URL and redacted headers.
void log_request(std::string_view target, std::string_view method, std::string_view url, const Headers& headers);

}  // namespace voro::net
