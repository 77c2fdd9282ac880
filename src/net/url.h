#pragma once
// The few URL operations the network layer needs: splitting an absolute http(s)/ws(s) URL into its parts,
// splitting a request target into path and query, and turning the API base into the WebSocket base.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace voro::net {

struct ParsedUrl {
  std::string scheme;      // lower case: "http", "https", "ws" or "wss"
  std::string host;        // without the brackets of an IPv6 literal
  std::uint16_t port = 0;  // the scheme's default when the URL names none
  std::string target;      // path and query, at least "/"
  bool secure() const { return scheme == "https" || scheme == "wss"; }
};

// Parses "scheme://host[:port][/path][?query]". User information and fragments are refused.
Result<ParsedUrl, std::string> parse_url(std::string_view url);

// "https://..." becomes "wss://...", "http://..." becomes "ws://..."; the prefixes compare exactly (lower case).
// Anything else has no WebSocket form.
std::optional<std::string> websocket_base_from_api_base(std::string_view api_base);

struct Target {
  std::string path;   // as sent, not decoded
  std::string query;  // after the "?", without it; empty when absent
};
Target split_target(std::string_view target);

// Decodes %XX escapes and, in query components, "+" as a blank. Malformed escapes stay as they are.
std::string percent_decode(std::string_view text, bool plus_is_space);
// The decoded name=value pairs of a query string, in order.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);

}  // namespace voro::net
