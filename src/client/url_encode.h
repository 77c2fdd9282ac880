#pragma once
// Every id and query value placed into a route of the Voro service goes through here, so that a value holding
// "/", "?", "#" or "%" cannot send the request, and the user's bearer token with it, to another route. Ordinary ids
// (UUIDs, slugs, numbers) come out unchanged. An id that is empty, "." or ".." has no encoding that keeps it in its
// segment (servers and URL parsers resolve "%2E%2E" as ".." and drop empty segments), so the senders refuse every
// path such an id produced (check_route_segments) and send nothing.
//
//   std::string path = client::route("/v1/memory/contacts/{}/activity?limit={}", contact_id, limit);
//   // contact_id "a/b" -> "/v1/memory/contacts/a%2Fb/activity?limit=20"

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/result.h"

namespace voro::client {

// Every byte outside the unreserved set (letters, digits, "-", ".", "_", "~") as %XX with upper-case hex.
std::string percent_encode(std::string_view value);

// The pattern with each "{}" replaced by the next value, formatted and then percent-encoded. The number of
// placeholders is checked against the values when the program is compiled.
template <class... A>
std::string route(fmt::format_string<const A&...> pattern, const A&... values) {
  return fmt::format(fmt::runtime(static_cast<fmt::string_view>(pattern)), percent_encode(fmt::format("{}", values))...);
}

// Nothing when every segment of `path` before any "?" is a real one; otherwise "refused request path with an empty
// or dot segment: {path}" for a segment that is empty or "." or "..", each dot written plainly or as "%2E"/"%2e".
// The leading "/" opens the first segment.
Result<void, std::string> check_route_segments(std::string_view path);

}  // namespace voro::client
