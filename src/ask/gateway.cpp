#include "ask/gateway.h"

#include <memory>
#include <utility>

#include "ask/vision_handle.h"
#include "client/jwt.h"
#include "client/session_tokens.h"
#include "session/session_hooks.h"
#include "session/session_renewal.h"

namespace voro::ask {
namespace {

using ClientResult = Result<client::VoroClient, client::ClientError>;

// A sign-out or sign-in that crosses a request's steps sends it round again; a request that keeps losing the race
// gives up as signed out.
constexpr int kAttempts = 3;

client::ClientError not_authenticated() { return client::ClientError(client::NotAuthenticated{}); }

}  // namespace

GatewayHandle::GatewayHandle(net::Runtime& runtime, client::VoroClient client)
    : runtime_(runtime), client_(std::move(client)) {}

client::VoroClient GatewayHandle::with_client() const {
  const std::scoped_lock lock(mutex_);
  return client_;
}

void GatewayHandle::adopt_access_token(std::string token) {
  const std::scoped_lock lock(mutex_);
  client_.session().adopt_access_token(std::move(token));
}

void GatewayHandle::adopt_tokens(const protocol::AuthTokenResponse& response) {
  const std::scoped_lock lock(mutex_);
  client_.session().adopt_tokens(response);
}

void GatewayHandle::forget_tokens() {
  const std::scoped_lock lock(mutex_);
  client_.session() = client::SessionStore{};
  ++generation_;
}

GatewayHandle::Snapshot GatewayHandle::snapshot() const {
  const std::scoped_lock lock(mutex_);
  return Snapshot{client_, generation_};
}

bool GatewayHandle::fresh(const std::optional<std::string>& token) const {
  return token && !client::jwt_expires_within(*token, client::kFreshnessSeconds, runtime_.clock());
}

std::optional<client::VoroClient> GatewayHandle::adopt_unless_forgotten(std::string token, std::uint64_t generation) {
  const std::scoped_lock lock(mutex_);
  if (generation_ != generation) return std::nullopt;
  client_.session().adopt_access_token(std::move(token));
  return client_;
}

Result<std::optional<client::VoroClient>, client::ClientError> GatewayHandle::reload_unless_forgotten(
    std::uint64_t generation) {
  // The keychain is read under the lock, so a forget_tokens that follows a clear of the stored session always
  // comes after the read and empties what it loaded.
  const std::scoped_lock lock(mutex_);
  if (generation_ != generation) return std::optional<client::VoroClient>();
  if (auto reloaded = client_.reload_session(); !reloaded) return err(std::move(reloaded.error()));
  return std::optional<client::VoroClient>(client_);
}

net::Task<ClientResult> GatewayHandle::client_for_request() {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Snapshot held = snapshot();
    if (fresh(held.client.session().access_token())) co_return std::move(held.client);
    if (auto memory = client::memory_session_token_any(); fresh(memory)) {
      if (auto copy = adopt_unless_forgotten(std::move(*memory), held.generation)) co_return std::move(*copy);
      continue;
    }
    auto reloaded = reload_unless_forgotten(held.generation);
    if (!reloaded) co_return err(std::move(reloaded.error()));
    if (!*reloaded) continue;
    client::VoroClient& stored = **reloaded;
    if (!stored.session().access_token()) co_return err(not_authenticated());
    if (fresh(stored.session().access_token())) co_return std::move(stored);
    // A stored token about to expire is never handed out: the request would fail on its way.
    auto renewed = co_await client_for_request_fresh();
    co_return renewed;
  }
  co_return err(not_authenticated());
}

net::Task<ClientResult> GatewayHandle::client_for_request_fresh() {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::uint64_t generation = snapshot().generation;
    auto renewed = co_await client::ensure_fresh_session(runtime_);
    if (!renewed) co_return err(not_authenticated());
    auto memory = client::memory_session_token_any();
    if (!fresh(memory)) co_return err(not_authenticated());
    if (auto copy = adopt_unless_forgotten(std::move(*memory), generation)) co_return std::move(*copy);
  }
  co_return err(not_authenticated());
}

void GatewayHandle::sync_session() {
  const std::uint64_t generation = snapshot().generation;
  if (auto memory = client::memory_session_token_any(); fresh(memory)) {
    (void)adopt_unless_forgotten(std::move(*memory), generation);
  }
}

Result<void, std::string> configure(ipc::App& app, net::Runtime& runtime) {
  if (app.states.get<GatewayHandle>()) return {};
  // The handle starts from the in-memory session, the session of record once the stored one was loaded (off the
  // main thread), rather than reading the keychain here: start-up never waits on the keychain, and a keychain that
  // cannot be reached now only means that the first request reads it again.
  auto gateway = std::make_shared<GatewayHandle>(runtime, client::VoroClient::new_ephemeral(runtime));
  gateway->sync_session();
  // Two first configures may race: the first registration stays, and so do its hooks.
  if (!app.states.manage(std::move(gateway))) return {};
  app.states.emplace<VisionCaptureHandle>();
  client::install_session_hooks(app, [](client::SessionHooks& hooks) {
    hooks.adopt_gateway_tokens = adopt_gateway_tokens;
    hooks.forget_gateway_tokens = [](ipc::App& leaving) {
      if (const auto held = leaving.states.get<GatewayHandle>()) held->forget_tokens();
    };
  });
  return {};
}

void adopt_gateway_tokens(ipc::App& app, const protocol::AuthTokenResponse& response) {
  if (const auto gateway = app.states.get<GatewayHandle>()) gateway->adopt_tokens(response);
}

void sync_gateway_session(ipc::App& app) {
  if (const auto gateway = app.states.get<GatewayHandle>()) gateway->sync_session();
}

}  // namespace voro::ask
