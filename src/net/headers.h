#pragma once
// HTTP header lists shared by the HTTP client, the WebSocket client and the loopback server. Names compare without
// regard to case; order and repeats are kept as sent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voro::net {

struct Header {
  std::string name;
  std::string value;
};

using Headers = std::vector<Header>;

// The first value of `name`, compared without regard to ASCII case.
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

// A header name is an HTTP token (letters, digits and !#$%&'*+-.^_`|~), not empty.
bool is_valid_header_name(std::string_view name);
// A header value holds no control character other than horizontal tab (so no CR, LF or NUL) and no DEL.
bool is_valid_header_value(std::string_view value);

}  // namespace voro::net
