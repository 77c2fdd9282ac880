#include "ask/gateway.h"

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ask/vision_handle.h"
#include "client/session_tokens.h"
#include "session/account_boundary.h"
#include "session/session_commands.h"
#include "session/session_fixture.h"
#include "support/test_jwt.h"

namespace voro::ask {
namespace {

using namespace std::chrono_literals;
using client::ClientError;

enum class Token : unsigned char { None, Empty, Fresh, Near, Expired };
enum class Source : unsigned char { Held, Memory, Keychain, Renewed, NotAuthenticated };

class GatewayTest : public client::SessionServiceTest {
 protected:
  // A distinct token per source, so the one handed out tells where it came from.
  // Made once per source and kind, so that a second boundary passing during a test cannot change it.
  std::string token(std::string_view source, Token kind) {
    if (kind == Token::Empty) return "";
    auto& made = tokens[{std::string(source), kind}];
    if (made.empty()) {
      const auto offset = kind == Token::Fresh ? 3600s : kind == Token::Near ? 30s : -10s;
      auto claims = testing::account_claims(runtime.clock().wall_now() + offset);
      claims["source"] = source;
      made = testing::make_test_jwt(claims);
    }
    return made;
  }
  std::string renewed_token() { return token("renewed", Token::Fresh); }
  void answer_refresh() {
    client::remember_refresh_token("opaque-refresh");
    service.route("POST", "/auth/token/refresh", [this](const net::ServerRequest&) {
      return net::ServerResponse::json(200, token_response(renewed_token(), "refresh-2"));
    });
  }
  std::shared_ptr<GatewayHandle> configured() {
    EXPECT_TRUE(configure(app, runtime));
    return app.states.get<GatewayHandle>();
  }
  Result<client::VoroClient, ClientError> request(GatewayHandle& gateway) {
    return runtime.block_on([&] { return gateway.client_for_request(); });
  }
  static std::optional<std::string> held(const GatewayHandle& gateway) {
    return gateway.with_client().session().access_token();
  }

  net::Runtime runtime;
  ipc::App app;
  std::map<std::pair<std::string, Token>, std::string> tokens;
};

TEST_F(GatewayTest, ClientForRequestHandsOutOnlyFreshTokens) {
  struct Case {
    const char* name;
    Token held, memory, keychain;
    bool refresh;
    Source expected;
  };
  const Case cases[] = {
      {"a fresh held token is used as it is", Token::Fresh, Token::Near, Token::Fresh, false, Source::Held},
      {"an expired held token gives way to a fresh one in memory", Token::Expired, Token::Fresh, Token::None, false,
       Source::Memory},
      {"an in-memory token 30 s from expiry is passed over for the keychain's", Token::None, Token::Near,
       Token::Fresh, false, Source::Keychain},
      {"an empty held token counts as no token", Token::Empty, Token::None, Token::Fresh, false, Source::Keychain},
      {"a held token 30 s from expiry is renewed", Token::Near, Token::Near, Token::Near, true, Source::Renewed},
      {"an expired stored token is renewed", Token::None, Token::None, Token::Expired, true, Source::Renewed},
      {"a renewal without a refresh token is not authenticated", Token::Near, Token::Near, Token::Near, false,
       Source::NotAuthenticated},
      {"signed out with an empty keychain", Token::None, Token::None, Token::None, false, Source::NotAuthenticated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client::forget_session_token();
    ASSERT_TRUE(client::SessionStore{}.clear());
    if (c.keychain != Token::None) store(client::kSessionJwtAccount, token("keychain", c.keychain));
    GatewayHandle gateway(runtime, client::VoroClient::new_ephemeral(runtime));
    if (c.held != Token::None) gateway.adopt_access_token(token("held", c.held));
    if (c.memory != Token::None) client::remember_session_token(token("memory", c.memory));
    if (c.refresh) answer_refresh();

    const auto client = request(gateway);
    if (c.expected == Source::NotAuthenticated) {
      ASSERT_FALSE(client);
      EXPECT_EQ(client.error().text(), "not authenticated");
      continue;
    }
    ASSERT_TRUE(client) << client.error().text();
    const std::string expected = c.expected == Source::Held       ? token("held", c.held)
                                 : c.expected == Source::Memory   ? token("memory", c.memory)
                                 : c.expected == Source::Keychain ? token("keychain", c.keychain)
                                                                  : renewed_token();
    EXPECT_EQ(client->session().access_token(), expected);
    EXPECT_EQ(held(gateway), expected);
  }
}

TEST_F(GatewayTest, AnUnreadableKeychainIsTheSessionError) {
  keychain_->fail_account(std::string(client::kSessionJwtAccount), platform::keychain_unavailable("locked"));
  GatewayHandle gateway(runtime, client::VoroClient::new_ephemeral(runtime));
  const auto client = request(gateway);
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(), "session: keychain: Couldn't access platform secure storage: locked");
  // Start-up goes on: only the requests that reach the keychain fail.
  EXPECT_TRUE(configure(app, runtime));
  EXPECT_NE(app.states.get<GatewayHandle>(), nullptr);
}

TEST_F(GatewayTest, FreshClientAndSyncAdoptOnlyAFreshInMemoryToken) {
  GatewayHandle gateway(runtime, client::VoroClient::new_ephemeral(runtime));
  gateway.adopt_access_token(token("held", Token::Fresh));

  // A refused renewal is "not authenticated", never the refresh error's text.
  client::remember_session_token(token("memory", Token::Near));
  client::remember_refresh_token("opaque-refresh");
  service.script_json("POST", "/auth/token/refresh", 401, {{"error", "refresh token revoked"}});
  const auto refused = runtime.block_on([&] { return gateway.client_for_request_fresh(); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "not authenticated");

  // An expiry that cannot be read counts as expiring: the held token stays.
  client::remember_session_token(testing::make_test_jwt({{"sub", "someone"}}));
  gateway.sync_session();
  EXPECT_EQ(held(gateway), token("held", Token::Fresh));

  client::remember_session_token(token("memory", Token::Fresh));
  gateway.sync_session();
  EXPECT_EQ(held(gateway), token("memory", Token::Fresh));
  const auto fresh = runtime.block_on([&] { return gateway.client_for_request_fresh(); });
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->session().access_token(), token("memory", Token::Fresh));
}

TEST_F(GatewayTest, ConfigureRegistersOnceAndTheAppOperationsWaitForIt) {
  protocol::AuthTokenResponse signed_in;
  signed_in.access_token = token("sign-in", Token::Fresh);
  signed_in.refresh_token = "refresh";
  client::remember_session_token(token("memory", Token::Fresh));
  adopt_gateway_tokens(app, signed_in);
  sync_gateway_session(app);
  EXPECT_EQ(app.states.get<GatewayHandle>(), nullptr);

  const auto first = configured();
  ASSERT_NE(first, nullptr);
  const auto vision = app.states.get<VisionCaptureHandle>();
  ASSERT_NE(vision, nullptr);
  EXPECT_EQ(vision->bounds(), std::nullopt);
  EXPECT_EQ(held(*first), token("memory", Token::Fresh));

  client::remember_session_token(token("later", Token::Fresh));
  EXPECT_TRUE(configure(app, runtime));
  EXPECT_EQ(app.states.get<GatewayHandle>(), first);
  EXPECT_EQ(app.states.get<VisionCaptureHandle>(), vision);
  EXPECT_EQ(held(*first), token("memory", Token::Fresh));

  adopt_gateway_tokens(app, signed_in);
  EXPECT_EQ(held(*first), signed_in.access_token);
  EXPECT_EQ(first->with_client().session().refresh_token(), "refresh");
  sync_gateway_session(app);
  EXPECT_EQ(held(*first), token("later", Token::Fresh));
}

TEST_F(GatewayTest, SigningOutLeavesNoTokenHeld) {
  store(client::kSessionJwtAccount, token("keychain", Token::Fresh));
  client::remember_session_token(token("keychain", Token::Fresh));
  const auto gateway = configured();
  ASSERT_TRUE(request(*gateway));

  // The boundary alone already empties the handle; the clean-up empties it again after the keychain is cleared.
  ASSERT_TRUE(client::prepare_account_boundary(app));
  EXPECT_EQ(held(*gateway), std::nullopt);
  ASSERT_TRUE(client::clear_local_auth_state(app));
  EXPECT_EQ(held(*gateway), std::nullopt);
  const auto after = request(*gateway);
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().text(), "not authenticated");
}

TEST_F(GatewayTest, ARequestRenewingAcrossTheSignOutLeavesNothingHeld) {
  store(client::kSessionJwtAccount, token("keychain", Token::Near));
  client::remember_session_token(token("keychain", Token::Near));
  client::remember_refresh_token("opaque-refresh");
  const auto gateway = configured();

  // The renewal is answered only once the user has signed out.
  std::promise<void> renewing;
  std::promise<void> signed_out;
  service.route("POST", "/auth/token/refresh", [&](const net::ServerRequest&) {
    renewing.set_value();
    signed_out.get_future().wait();
    return net::ServerResponse::json(200, token_response(renewed_token(), "refresh-2"));
  });
  auto in_flight = std::async(std::launch::async, [&] { return request(*gateway); });
  renewing.get_future().wait();
  ASSERT_TRUE(client::clear_local_auth_state(app));
  signed_out.set_value();

  const auto answer = in_flight.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(), "not authenticated");
  EXPECT_EQ(held(*gateway), std::nullopt);
}

TEST_F(GatewayTest, FlowHoldRunsTheStubPipeline) {
  const auto gateway = configured();
  const auto audio = std::as_bytes(std::span(dictation::kFlowHoldAudio));
  EXPECT_EQ(gateway->flow().run(audio).value(), "[local whisper stub] 22 bytes transcribed");
}

}  // namespace
}  // namespace voro::ask
