#pragma once
// Every id and query value placed into a route of the Voro service goes through here, so that a value holding
// "/", "?", "#", "%" or a dot segment ("." or "..") cannot send the request, and the user's bearer token with it,
// to another route. Ordinary ids (UUIDs, slugs, numbers) come out unchanged.
//
//   std::string path = client::route("/v1/memory/contacts/{}/activity?limit={}", contact_id, limit);
//   // contact_id "a/b" -> "/v1/memory/contacts/a%2Fb/activity?limit=20"

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace voro::client {

// Every byte outside the unreserved set (letters, digits, "-", ".", "_", "~") as %XX with upper-case hex; a
// value that is exactly "." or ".." has its dots encoded too.
std::string percent_encode(std::string_view value);

// The pattern with each "{}" replaced by the next value, formatted and then percent-encoded. The number of
// placeholders is checked against the values when the program is compiled.
template <class... A>
std::string route(fmt::format_string<const A&...> pattern, const A&... values) {
  return fmt::format(fmt::runtime(static_cast<fmt::string_view>(pattern)), percent_encode(fmt::format("{}", values))...);
}

}  // namespace voro::client
