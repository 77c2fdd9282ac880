#pragma once
// The CRM module's one way to the Voro service, and the web interface's general door to it (`crm_api`): a bare
// request with the signed-in user's bearer token and an optional JSON body, no request or trace headers, no time
// limit, untyped JSON back. Only paths under "/v1/" leave: the token never goes to another host or route.
//
//   auto contacts = co_await crm::api_request(runtime, "GET", "/v1/crm/contacts", std::nullopt);
//   auto created = co_await crm::api_post(runtime, "/v1/crm/companies", body);   // JSON value or error text
//   auto answer = co_await crm::api_request_with_token(runtime, "POST", path, body, stream_token);

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "ipc/dispatcher.h"
#include "net/http_client.h"
#include "net/runtime.h"

namespace voro::crm {

using ApiResult = Result<nlohmann::json, std::string>;

inline constexpr std::string_view kNotSignedInText = "not signed in";

// A request body's value: the value, or null when absent (the CRM's bodies carry every key).
template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The member `key` of a JSON object when it is a string; none for anything else (a missing key, another type, a
// value that is not an object). How every answer of the service is read here.
std::optional<std::string> text_member(const nlohmann::json& record, std::string_view key);

// "Voro server offline — run `…`" for a connection failure, else the HTTP client's description.
std::string map_api_error(const net::HttpError& error);

// Nothing when `path` may carry the token: it begins "/v1/", holds no empty, "." or ".." segment before any "?"
// (also percent-encoded), no backslash and no control byte. Otherwise "unsupported path: {}".
Result<void, std::string> check_api_path(std::string_view path);

// One exchange with `token`: "unsupported method: {}" unless the method is GET, PUT, POST, PATCH or DELETE;
// a 2xx answer's JSON (null for an empty body, the reader's error for anything else); any other status: the
// body text unchanged as the error.
net::Task<ApiResult> api_request_with_token(net::Runtime& runtime, std::string method, std::string path,
                                            std::optional<nlohmann::json> body, std::string token);

// With the signed-in user's token, made fresh first: the session's error text, or "not signed in".
net::Task<ApiResult> api_request(net::Runtime& runtime, std::string method, std::string path,
                                 std::optional<nlohmann::json> body);

net::Task<ApiResult> api_post(net::Runtime& runtime, std::string path, nlohmann::json body);

// `crm_api`.
void register_crm_api_command(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::crm
