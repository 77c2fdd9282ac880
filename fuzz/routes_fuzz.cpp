// Ids placed into service routes, against the URL parser the HTTP client sends with. An id either makes the path
// refused before anything is sent, or stays exactly one segment of the URL the client parses: the same host, no
// query, and a segment that decodes back to the id and that no server could resolve as "", "." or "..".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "client/url_encode.h"
#include "net/url.h"

namespace {

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace net = voro::net;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Any text at all through the parser.
  if (const auto parsed = net::parse_url(input); parsed && !parsed->target.starts_with('/')) std::abort();
  (void)net::parse_query(net::split_target(input).query);

  const std::string path = voro::client::route("/v1/calls/{}/relationships", input);
  const bool sendable = static_cast<bool>(voro::client::check_route_segments(path));
  const bool resolvable = input.empty() || input == "." || input == "..";
  if (sendable == resolvable) std::abort();
  if (!sendable) return 0;

  const auto url = net::parse_url("https://api.voro.test" + path);
  if (!url || url->host != "api.voro.test" || url->port != 443) std::abort();
  const auto target = net::split_target(url->target);
  if (!target.query.empty()) std::abort();
  const auto parts = segments(target.path);
  if (parts.size() != 5 || !parts[0].empty() || parts[1] != "v1" || parts[2] != "calls" || parts[4] != "relationships") {
    std::abort();
  }
  const std::string id = net::percent_decode(parts[3], false);
  if (id != input || id.empty() || id == "." || id == "..") std::abort();
  return 0;
}
