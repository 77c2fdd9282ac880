#pragma once
// What every part of the demo service answers with: a request's JSON body (as JSON or as a record), a path's
// segments, the service's error records, and changes to records kept as JSON lists.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "net/loopback_server.h"
#include "protocol/json/record.h"

namespace voro::testing::demo {

using Json = nlohmann::json;
using net::ServerRequest;
using net::ServerResponse;

// The body as JSON; a discarded value when it is not JSON.
inline Json body_of(const ServerRequest& request) { return Json::parse(request.body, nullptr, false); }

// The member `key` of the body when the body is an object holding it, else `fallback`.
inline Json body_value(const ServerRequest& request, std::string_view key, Json fallback = nullptr) {
  const Json body = body_of(request);
  if (!body.is_object()) return fallback;
  const auto found = body.find(key);
  return found == body.end() ? fallback : *found;
}

// The path segment at `index`, counted from 0 after the leading "/" ("/v1/calls/x" has "x" at 2); empty when the
// path is shorter.
inline std::string segment_at(std::string_view path, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= index; ++i) {
    start = path.find('/', start);
    if (start == std::string_view::npos) return {};
    ++start;
  }
  return std::string(path.substr(start, path.find('/', start) - start));
}

inline ServerResponse not_found(std::string_view what) {
  return ServerResponse::json(404, {{"error", std::string(what) + " not found"}, {"code", "not_found"}});
}

inline ServerResponse invalid(std::string_view why) {
  return ServerResponse::json(422, {{"error", std::string(why)}, {"code", "invalid_request"}});
}

inline ServerResponse ok(const Json& body) { return ServerResponse::json(200, body); }

// The body read as the record `T` by the record kit, or the service's answer to a body it cannot read.
template <class T>
Result<T, ServerResponse> read_body(const ServerRequest& request) {
  auto read = protocol::json::from_value<T>(body_of(request));
  if (!read) return err(invalid(read.error().text()));
  return std::move(*read);
}

// The record of `list` whose id is the path segment at `id_segment`, changed by the body's members (the id
// stays), answered as it is now.
inline ServerResponse patch_record(std::vector<Json>& list, const ServerRequest& request, std::string_view what,
                                   std::size_t id_segment) {
  const Json body = body_of(request);
  if (!body.is_object()) return invalid("a JSON object is expected");
  const std::string id = segment_at(request.path, id_segment);
  for (auto& record : list) {
    if (record.at("id") != id) continue;
    record.update(body);
    record["id"] = id;
    return ok(record);
  }
  return not_found(what);
}

// Removes the record of `list` whose id is the path segment at `id_segment`.
inline ServerResponse delete_record(std::vector<Json>& list, const ServerRequest& request, std::string_view what,
                                    std::size_t id_segment) {
  const std::string id = segment_at(request.path, id_segment);
  if (std::erase_if(list, [&](const Json& record) { return record.at("id") == id; }) == 0) return not_found(what);
  return ok({{"deleted", true}});
}

}  // namespace voro::testing::demo
