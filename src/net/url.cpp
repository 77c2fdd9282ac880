#include "net/url.h"

#include <charconv>

#include "base/text.h"

namespace voro::net {
namespace {

struct SchemeDefault {
  std::string_view scheme;
  std::uint16_t port;
};
constexpr SchemeDefault kSchemes[] = {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result<ParsedUrl, std::string> parse_url(std::string_view url) {
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) return err(std::string("URL has no scheme"));
  ParsedUrl parsed;
  parsed.scheme = ascii_lower(url.substr(0, separator));
  const SchemeDefault* known = nullptr;
  for (const auto& entry : kSchemes) {
    if (entry.scheme == parsed.scheme) known = &entry;
  }
  if (known == nullptr) return err("unsupported URL scheme: " + parsed.scheme);

  std::string_view rest = url.substr(separator + 3);
  const auto authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view target = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  if (target.find('#') != std::string_view::npos) return err(std::string("URL has a fragment"));
  if (authority.find('@') != std::string_view::npos) return err(std::string("URL has user information"));

  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return err(std::string("URL has an unterminated IPv6 address"));
    parsed.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return err(std::string("URL has an invalid host"));
      port_text = after.substr(1);
    }
  } else {
    const auto colon = authority.find(':');
    parsed.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  if (parsed.host.empty()) return err(std::string("URL has no host"));
  for (const char c : parsed.host) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return err(std::string("URL has an invalid host"));
  }
  parsed.port = known->port;
  if (!port_text.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (error != std::errc{} || end != port_text.data() + port_text.size() || value == 0 || value > 65535) {
      return err(std::string("URL has an invalid port"));
    }
    parsed.port = static_cast<std::uint16_t>(value);
  }
  parsed.target = target.empty() || target.front() != '/' ? "/" + std::string(target) : std::string(target);
  return parsed;
}

std::optional<std::string> websocket_base_from_api_base(std::string_view api_base) {
  constexpr std::string_view kHttps = "https://";
  constexpr std::string_view kHttp = "http://";
  if (api_base.starts_with(kHttps)) return "wss://" + std::string(api_base.substr(kHttps.size()));
  if (api_base.starts_with(kHttp)) return "ws://" + std::string(api_base.substr(kHttp.size()));
  return std::nullopt;
}

Target split_target(std::string_view target) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return {std::string(target), {}};
  return {std::string(target.substr(0, question)), std::string(target.substr(question + 1))};
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      decoded.push_back(' ');
    } else {
      decoded.push_back(c);
    }
  }
  return decoded;
}

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    if (!part.empty()) {
      const auto equals = part.find('=');
      pairs.emplace_back(
          percent_decode(part.substr(0, equals), true),
          equals == std::string_view::npos ? std::string() : percent_decode(part.substr(equals + 1), true));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return pairs;
}

}  // namespace voro::net
