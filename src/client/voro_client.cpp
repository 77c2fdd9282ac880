#include "client/voro_client.h"

#include "base/log.h"
#include "base/text.h"
#include "client/request_ids.h"
#include "client/url_encode.h"
#include "net/redact.h"

namespace voro::client {
namespace {

constexpr std::string_view kVoroClientLogTarget = "voro_desktop_lib::client";
constexpr std::string_view kDecodingFailure = "error decoding response body";

HttpFailure from_transport(const net::HttpError& error) {
  return HttpFailure{error.message, error.is_connect(), error.is_timeout()};
}

}  // namespace

VoroClient::VoroClient(net::Runtime& runtime, std::string base_url, SessionStore session)
    : runtime_(&runtime),
      http_(std::make_shared<const net::HttpClient>(runtime)),
      base_url_(normalize_api_base_url(base_url)),
      trace_id_(new_trace_id(runtime.clock())),
      session_(std::move(session)) {}

VoroClient VoroClient::with_session(net::Runtime& runtime, VoroClientConfig config, SessionStore session) {
  return VoroClient(runtime, std::move(config.base_url), std::move(session));
}

Result<VoroClient, ClientError> VoroClient::from_keychain(net::Runtime& runtime, VoroClientConfig config) {
  auto session = SessionStore::load();
  if (!session) return err(ClientError(std::move(session.error())));
  return with_session(runtime, std::move(config), std::move(*session));
}

VoroClient VoroClient::new_ephemeral(net::Runtime& runtime, VoroClientConfig config) {
  return with_session(runtime, std::move(config), SessionStore{});
}

protocol::AuthTokenResponse VoroClient::adopt_session(protocol::AuthTokenResponse response) {
  session_.adopt_tokens(response);
  return response;
}

Result<void, ClientError> VoroClient::reload_session() {
  auto stored = SessionStore::load();
  if (!stored) return err(ClientError(std::move(stored.error())));
  session_ = std::move(*stored);
  return {};
}

net::Task<Result<std::string, ClientError>> VoroClient::send(Call call) {
  if (auto sendable = check_route_segments(call.path); !sendable) {
    co_return err(ClientError(HttpFailure{std::move(sendable.error()), false, false}));
  }
  net::HttpRequest request{.method = call.method, .url = base_url_ + call.path};
  request.headers.push_back({"x-voro-request-id", new_request_id(runtime_->clock())});
  request.headers.push_back({"x-voro-trace-id", trace_id_});
  if (call.body) request.set_json_body(std::move(*call.body));
  if (call.auth == Auth::Bearer) {
    const auto& token = session_.access_token();
    if (!token) co_return err(ClientError(NotAuthenticated{}));
    request.headers.push_back({"authorization", "Bearer " + *token});
  }

  auto answer = co_await http_->send_async(std::move(request), std::move(call.cancel));
  if (!answer) co_return err(ClientError(from_transport(answer.error())));
  if (answer->status < 200 || answer->status > 299) {
    co_return err(ClientError(ApiFailure{answer->status, api_error_message(answer->status, call.path, answer->body)}));
  }
  co_return std::move(answer->body);
}

net::Task<Result<void, ClientError>> VoroClient::delete_void(std::string path, Auth auth, net::CancelToken cancel) {
  Call call{net::HttpMethod::Delete, std::move(path), std::nullopt, auth, std::move(cancel)};
  auto answer = co_await send(std::move(call));
  if (!answer) co_return err(std::move(answer.error()));
  co_return Result<void, ClientError>{};
}

net::Task<Result<void, ClientError>> VoroClient::send_expecting_any(Call call) {
  const std::string path = call.path;
  auto body = co_await send(std::move(call));
  if (!body) co_return err(std::move(body.error()));
  if (body->find_first_not_of(" \t\r\n") == std::string::npos) co_return Result<void, ClientError>{};
  auto value = protocol::json::parse<nlohmann::json>(*body);
  if (!value) co_return err(decoding_failed(path, value.error()));
  co_return Result<void, ClientError>{};
}

ClientError VoroClient::decoding_failed(std::string_view path, const protocol::json::ReadError& reason) {
  // A refused answer loses the service's whole reply, so the reader's reason is kept where whoever looks into it
  // reads first; the reason may quote what the service sent, so it is redacted. The error text stays the HTTP
  // client's plain wording.
  log::warn(kVoroClientLogTarget, "response body did not decode",
            {{"path", net::redact_text(path)}, {"reason", net::redact_text(reason.text())}});
  return HttpFailure{std::string(kDecodingFailure), false, false};
}

}  // namespace voro::client
