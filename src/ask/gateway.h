#pragma once
// The one application-wide client of the Voro service. `GatewayHandle` is registered once at start-up and lives
// until the process ends; features take a copy of its client immediately before each request. Copies share the
// HTTP client, so handing one out opens nothing; later changes to the held tokens never reach copies already out.
//
//   auto gateway = app.states.get<ask::GatewayHandle>();                  // registered by ask::configure
//   auto client = co_await gateway->client_for_request();                 // a token good for another 60 s
//   if (!client) co_return err(client.error().text());                    // "not authenticated", "session: ..."
//   auto teams = co_await client->list_teams();
//
// The held session changes only through adopt_access_token, the sign-in and team-change tokens
// (adopt_gateway_tokens), the keychain reload of client_for_request and forget_tokens, which every account
// boundary and every clean-up of the stored session calls: a signed-out user's token is never handed out again.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "client/client_error.h"
#include "client/voro_client.h"
#include "dictation/flow.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "protocol/auth.h"

namespace voro::ask {

class GatewayHandle {
 public:
  GatewayHandle(net::Runtime& runtime, client::VoroClient client);

  // A copy of the held client, taken under the lock. No checks.
  client::VoroClient with_client() const;
  // Any text, the empty one included, becomes the held access token; the refresh token stays.
  void adopt_access_token(std::string token);
  // Both tokens of a sign-in or team-change answer.
  void adopt_tokens(const protocol::AuthTokenResponse& response);
  // Empties the held session: no token is held until the next adopt or keychain reload.
  void forget_tokens();

  // The client for one request, carrying a token that does not expire within 60 s: the held token while fresh,
  // else a fresh in-memory token, else the keychain's; a token found that way that is not fresh is renewed as
  // client_for_request_fresh does. Errors: NotAuthenticated, or the keychain's Session error. Suspends only for
  // a renewal.
  net::Task<Result<client::VoroClient, client::ClientError>> client_for_request();
  // The client for a request that must carry a token valid for at least another 60 s: the session is renewed
  // when needed and the in-memory token adopted. Every failure is NotAuthenticated.
  net::Task<Result<client::VoroClient, client::ClientError>> client_for_request_fresh();
  // Adopts the in-memory session token unless it expires within 60 s (or its expiry cannot be read).
  void sync_session();

  const dictation::StubFlowController& flow() const { return flow_; }

 private:
  // A copy of the held client and the forget generation it belongs to, taken together.
  struct Snapshot {
    client::VoroClient client;
    std::uint64_t generation = 0;
  };
  Snapshot snapshot() const;
  bool fresh(const std::optional<std::string>& token) const;
  // Adopts `token` and answers a copy, unless forget_tokens ran since `generation` was read.
  std::optional<client::VoroClient> adopt_unless_forgotten(std::string token, std::uint64_t generation);
  // The keychain's session replaces the held one and a copy is answered, unless forget_tokens ran since
  // `generation` was read (then none).
  Result<std::optional<client::VoroClient>, client::ClientError> reload_unless_forgotten(std::uint64_t generation);

  net::Runtime& runtime_;
  mutable std::mutex mutex_;  // the client lock: held only for a copy, an assignment or the keychain reload
  client::VoroClient client_;
  std::uint64_t generation_ = 0;  // moves at every forget_tokens
  const dictation::StubFlowController flow_{.polish = false, .stt = {}, .paste = {}};
};

// Registers the handle (holding the in-memory session token when it is fresh) and an empty VisionCaptureHandle,
// and installs the session hooks that keep the held tokens in step with the account. Every call after the first
// does nothing. Never fails; the result is the form every configure step of the start-up has.
Result<void, std::string> configure(ipc::App& app, net::Runtime& runtime);

// Both do nothing while no handle is registered.
void adopt_gateway_tokens(ipc::App& app, const protocol::AuthTokenResponse& response);
void sync_gateway_session(ipc::App& app);

}  // namespace voro::ask
