#include "client/url_encode.h"

#include "base/text.h"

namespace voro::client {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// "" or "." or "..", with any of its dots written "%2e" or "%2E".
bool is_empty_or_dot_segment(std::string_view segment) {
  std::size_t dots = 0;
  for (std::size_t i = 0; i < segment.size(); ++dots) {
    if (segment[i] == '.') {
      ++i;
    } else if (segment.substr(i, 2) == "%2" && segment.size() - i >= 3 && (segment[i + 2] | 0x20) == 'e') {
      i += 3;
    } else {
      return false;
    }
  }
  return dots <= 2;
}

}  // namespace

Result<void, std::string> check_route_segments(std::string_view path) {
  std::string_view rest = path.substr(0, path.find('?'));
  if (rest.starts_with('/')) rest.remove_prefix(1);
  while (true) {
    const auto slash = rest.find('/');
    if (is_empty_or_dot_segment(rest.substr(0, slash))) {
      return err(fmt::format("refused request path with an empty or dot segment: {}", to_valid_utf8(path)));
    }
    if (slash == std::string_view::npos) return {};
    rest.remove_prefix(slash + 1);
  }
}

std::string percent_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4U]);
      out.push_back(kHex[c & 0x0FU]);
    }
  }
  return out;
}

}  // namespace voro::client
