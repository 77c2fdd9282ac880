#include "crm/crm_request.h"

#include <array>

#include <fmt/format.h>

#include "base/text.h"
#include "client/api_base_url.h"
#include "client/jwt.h"
#include "client/url_encode.h"
#include "client/session_tokens.h"
#include "net/redact.h"
#include "protocol/json/record.h"
#include "session/session_renewal.h"
#include "session/sign_in_errors.h"

namespace voro::crm {
namespace {

constexpr std::array<std::pair<std::string_view, net::HttpMethod>, 5> kMethods = {{
    {"GET", net::HttpMethod::Get},
    {"PUT", net::HttpMethod::Put},
    {"POST", net::HttpMethod::Post},
    {"PATCH", net::HttpMethod::Patch},
    {"DELETE", net::HttpMethod::Delete},
}};

std::optional<net::HttpMethod> method_named(std::string_view name) {
  for (const auto& [text, method] : kMethods) {
    if (text == name) return method;
  }
  return std::nullopt;
}

// A space or a byte above 0x7F percent-encoded, as a URL parser does; everything else as it stands.
std::string encode_loose_bytes(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ' || c > 0x7F) {
      out += '%';
      out += kHex[c >> 4U];
      out += kHex[c & 0x0FU];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> text_member(const nlohmann::json& record, std::string_view key) {
  if (!record.is_object()) return std::nullopt;
  const auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string map_api_error(const net::HttpError& error) {
  if (error.kind == net::HttpErrorKind::Connect) {
    return fmt::format("Voro server offline — run `{}`", client::kLocalServiceCommand);
  }
  return error.message;
}

Result<void, std::string> check_api_path(std::string_view path) {
  const auto refuse = [path] { return err(fmt::format("unsupported path: {}", path)); };
  if (!path.starts_with("/v1/")) return refuse();
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '\\') return refuse();
  }
  if (!client::check_route_segments(path)) return refuse();
  return {};
}

net::Task<ApiResult> api_request_with_token(net::Runtime& runtime, std::string method, std::string path,
                                            std::optional<nlohmann::json> body, std::string token) {
  const auto chosen = method_named(method);
  if (!chosen) co_return err(fmt::format("unsupported method: {}", method));
  if (auto allowed = check_api_path(path); !allowed) co_return err(std::move(allowed.error()));

  net::HttpRequest request{.method = *chosen, .url = client::resolve_api_base_url() + encode_loose_bytes(path)};
  request.headers.push_back({"authorization", "Bearer " + token});
  if (body) request.set_json_body(protocol::json::to_text(*body));
  // A client of its own, with libcurl's defaults: no connection is shared and no time limit applies.
  const net::HttpClient http(runtime, net::HttpClientOptions{.connect_timeout = std::chrono::milliseconds(0)});
  auto answer = co_await http.send_async(std::move(request));
  if (!answer) co_return err(map_api_error(answer.error()));
  if (answer->status < 200 || answer->status > 299) co_return err(net::redact_text(answer->body));
  if (answer->body.empty()) co_return nlohmann::json(nullptr);
  auto value = protocol::json::parse<nlohmann::json>(answer->body);
  if (!value) co_return err(value.error().text());
  co_return std::move(*value);
}

net::Task<ApiResult> api_request(net::Runtime& runtime, std::string method, std::string path,
                                 std::optional<nlohmann::json> body) {
  net::CancelToken no_limit;  // named, not a default argument: GCC 12 destroys co_await operand temporaries twice
  if (auto fresh = co_await client::ensure_fresh_session(runtime, std::move(no_limit)); !fresh) {
    co_return err(std::move(fresh.error()));
  }
  auto token = client::memory_session_token_any();
  if (!token || client::jwt_expires_within(*token, client::kFreshnessSeconds, runtime.clock())) {
    co_return err(std::string(kNotSignedInText));
  }
  co_return co_await api_request_with_token(runtime, std::move(method), std::move(path), std::move(body),
                                            std::move(*token));
}

net::Task<ApiResult> api_post(net::Runtime& runtime, std::string path, nlohmann::json body) {
  std::string method = "POST";
  std::optional<nlohmann::json> sent(std::move(body));
  co_return co_await api_request(runtime, std::move(method), std::move(path), std::move(sent));
}

namespace {

// A path a page sends through crm_api: check_api_path, and no encoded slash or backslash before any "?".
Result<void, std::string> check_page_api_path(std::string_view path) {
  // A front server that decodes "%2F" before it resolves dot segments would read "..%2Fauth" as "../auth". The ids
  // the program places into its own routes are encoded by it and may hold one; a route the page writes may not (a
  // query may).
  const std::string route = ascii_lower(path.substr(0, path.find('?')));
  if (contains(route, "%2f") || contains(route, "%5c")) return err(fmt::format("unsupported path: {}", path));
  return check_api_path(path);
}

net::Task<ApiResult> page_api_request(net::Runtime& runtime, std::string method, std::string path,
                                      std::optional<nlohmann::json> body) {
  if (auto allowed = check_page_api_path(path); !allowed) co_return err(std::move(allowed.error()));
  co_return co_await api_request(runtime, std::move(method), std::move(path), std::move(body));
}

}  // namespace

void register_crm_api_command(ipc::Dispatcher& commands, net::Runtime& runtime) {
  commands.async(
      "crm_api",
      [&runtime](std::string method, std::string path, std::optional<nlohmann::json> body) {
        return page_api_request(runtime, std::move(method), std::move(path), std::move(body));
      },
      ipc::arg<std::string>("method"), ipc::arg<std::string>("path"), ipc::optional_arg<nlohmann::json>("body"));
}

}  // namespace voro::crm
