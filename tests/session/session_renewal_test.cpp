#include "session/session_renewal.h"

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/jwt.h"
#include "feature_flags/feature_flags.h"
#include "net/oneshot.h"
#include "session/session_fixture.h"

namespace voro::client {
namespace {

using namespace std::chrono_literals;

class SessionRenewalTest : public SessionServiceTest {};

TEST_F(SessionRenewalTest, FiftyConcurrentCallersShareOneRefresh) {
  net::Runtime runtime;
  remember_session_token(account_token(runtime.clock(), 30s));
  remember_refresh_token("opaque-refresh");
  const std::string renewed = account_token(runtime.clock(), 3600s);
  service.route("POST", "/auth/token/refresh", [&](const net::ServerRequest&) {
    return net::ServerResponse::json(200, token_response(renewed, "refresh-2", {"drive"}));
  });

  constexpr int kCallers = 50;
  auto [done_sender, done_receiver] = net::make_oneshot<bool>();
  auto done = std::make_shared<net::OneShotSender<bool>>(std::move(done_sender));
  std::atomic<int> finished{0};
  std::atomic<int> failures{0};
  for (int caller = 0; caller < kCallers; ++caller) {
    runtime.spawn([&, done]() -> net::Task<void> {
      auto fresh = co_await ensure_fresh_session(runtime);
      if (!fresh) ++failures;
      if (++finished == kCallers) done->try_send(true);
    });
  }
  done.reset();
  ASSERT_EQ(runtime.block_on([&] { return done_receiver.receive(); }), true);

  EXPECT_EQ(failures.load(), 0);
  ASSERT_EQ(refresh_requests(), 1u);
  const auto sent = nlohmann::json::parse(service.requests_to("POST", "/auth/token/refresh").at(0).body);
  EXPECT_EQ(sent.at("refresh_token"), "opaque-refresh");
  EXPECT_FALSE(sent.at("device_id").get<std::string>().empty());
  EXPECT_EQ(memory_session_token_any(), renewed);
  EXPECT_FALSE(jwt_expires_within(renewed, 60));
  EXPECT_EQ(stored(kSessionJwtAccount), renewed);
  EXPECT_EQ(stored(kRefreshTokenAccount), "refresh-2");
  EXPECT_EQ(stored(kEnabledFeaturesAccount), "[\"drive\"]");
  EXPECT_TRUE(services::is_enabled("drive"));
}

TEST_F(SessionRenewalTest, AFreshTokenOrNoRefreshTokenSendsNothing) {
  net::Runtime runtime;
  remember_session_token(account_token(runtime.clock(), 1200s));
  EXPECT_EQ(runtime.block_on([&] { return rotate_session(runtime, 600); }).value(), true);

  forget_session_token();
  remember_session_token(account_token(runtime.clock(), 30s));
  EXPECT_EQ(runtime.block_on([&] { return rotate_session(runtime, 60); }).value(), false);
  EXPECT_EQ(runtime.block_on([&] { return force_rotate(runtime); }).error(), "session expired — sign in again");

  remember_refresh_token(account_token(runtime.clock(), -10s));  // an expired JWT is not used
  EXPECT_EQ(runtime.block_on([&] { return rotate_session(runtime, 60); }).value(), false);
  EXPECT_EQ(refresh_requests(), 0u);
}

TEST_F(SessionRenewalTest, ForcedRenewalsAreNeverShared) {
  net::Runtime runtime;
  remember_refresh_token("opaque-refresh");
  service.route("POST", "/auth/token/refresh", [&](const net::ServerRequest&) {
    return net::ServerResponse::json(200, token_response(account_token(runtime.clock(), 3600s), "refresh-2"));
  });
  ASSERT_TRUE(runtime.block_on([&] { return force_rotate(runtime); }));
  ASSERT_TRUE(runtime.block_on([&] { return force_rotate(runtime); }));
  EXPECT_EQ(refresh_requests(), 2u);
}

TEST_F(SessionRenewalTest, ARefusedRefreshKeepsTheOldSession) {
  net::Runtime runtime;
  const std::string old_token = account_token(runtime.clock(), 30s);
  remember_session_token(old_token);
  remember_refresh_token("opaque-refresh");
  store(kSessionJwtAccount, old_token);
  services::set_enabled({"drive"});
  service.script_json("POST", "/auth/token/refresh", 401, {{"error", "refresh token revoked"}});

  auto renewed = runtime.block_on([&] { return rotate_session(runtime, 60); });
  EXPECT_EQ(renewed.error(), "refresh session: api 401 Unauthorized: refresh token revoked");
  EXPECT_EQ(memory_session_token_any(), old_token);
  EXPECT_EQ(take_cached_refresh_token(), "opaque-refresh");
  EXPECT_EQ(stored(kSessionJwtAccount), old_token);
  EXPECT_TRUE(services::is_enabled("drive"));
}

TEST_F(SessionRenewalTest, AServiceThatNeverAnswersTimesOutAndFreesTheNextRenewal) {
  ManualClock clock;
  net::Runtime runtime({.clock = &clock});
  remember_session_token(account_token(clock, 30s));
  remember_refresh_token("opaque-refresh");
  net::ServerResponse silence;
  silence.action = net::ReplyAction::Silence;
  service.script("POST", "/auth/token/refresh", silence);

  auto [sender, receiver] = net::make_oneshot<Result<bool, std::string>>();
  runtime.spawn([&runtime, sender = std::move(sender)]() mutable -> net::Task<void> {
    sender.try_send(co_await rotate_session(runtime, 60));
  });
  ASSERT_TRUE(service.wait_for_requests(1));
  clock.advance(kRefreshTimeLimit);
  runtime.check_timers();
  const auto timed_out = runtime.block_on([&] { return receiver.receive(); });
  ASSERT_TRUE(timed_out);
  ASSERT_FALSE(*timed_out);
  EXPECT_THAT(timed_out->error(), ::testing::StartsWith("refresh session: http: "));

  const std::string renewed = account_token(clock, 3600s);
  service.script_json("POST", "/auth/token/refresh", 200, token_response(renewed, "refresh-2"));
  EXPECT_EQ(runtime.block_on([&] { return rotate_session(runtime, 60); }).value(), true);
  EXPECT_EQ(memory_session_token_any(), renewed);
}

TEST_F(SessionRenewalTest, ACallerThatGivesUpLeavesTheRenewalToFinish) {
  net::Runtime runtime;
  remember_session_token(account_token(runtime.clock(), 30s));
  remember_refresh_token("opaque-refresh");
  const std::string renewed = account_token(runtime.clock(), 3600s);
  std::promise<void> answer_now;
  auto answer_gate = answer_now.get_future().share();
  service.route("POST", "/auth/token/refresh", [&, answer_gate](const net::ServerRequest&) {
    answer_gate.wait();
    return net::ServerResponse::json(200, token_response(renewed, "refresh-2"));
  });

  net::CancelSource give_up;
  auto [sender, receiver] = net::make_oneshot<Result<bool, std::string>>();
  runtime.spawn([&runtime, &give_up, sender = std::move(sender)]() mutable -> net::Task<void> {
    sender.try_send(co_await rotate_session(runtime, 60, give_up.token()));
  });
  ASSERT_TRUE(service.wait_for_requests(1));
  give_up.cancel();
  EXPECT_EQ(runtime.block_on([&] { return receiver.receive(); })->error(), "refresh session: cancelled");

  answer_now.set_value();
  // The next caller queues behind the renewal still in flight and finds its token.
  EXPECT_EQ(runtime.block_on([&] { return rotate_session(runtime, 60); }).value(), true);
  EXPECT_EQ(refresh_requests(), 1u);
  EXPECT_EQ(memory_session_token_any(), renewed);
  EXPECT_EQ(stored(kSessionJwtAccount), renewed);
}

TEST_F(SessionRenewalTest, AStoredAccountSessionPassesWithoutRenewalButADeviceSessionDoesNot) {
  net::Runtime runtime;
  store(kSessionJwtAccount, account_token(runtime.clock(), -600s));
  EXPECT_TRUE(runtime.block_on([&] { return ensure_fresh_session(runtime); }));

  forget_session_token();
  store(kSessionJwtAccount, device_token(runtime.clock(), -600s));
  EXPECT_EQ(runtime.block_on([&] { return ensure_fresh_session(runtime); }).error(),
            "session expired — sign in again");
  EXPECT_EQ(refresh_requests(), 0u);
}

TEST_F(SessionRenewalTest, TheClientCarriesTheFreshCachedSessionOverTheKeychains) {
  net::Runtime runtime;
  const std::string previous_account = account_token(runtime.clock(), 3600s);
  store(kSessionJwtAccount, previous_account);
  store(kRefreshTokenAccount, "previous-refresh");
  auto claims = testing::account_claims(runtime.clock().wall_now() + 3600s);
  claims["sub"] = "another-user";
  const std::string signed_in_now = testing::make_test_jwt(claims);
  remember_session_token(signed_in_now);
  remember_refresh_token("current-refresh");

  auto client = runtime.block_on([&] { return voro_client_with_session(runtime); });
  ASSERT_TRUE(client) << client.error();
  EXPECT_EQ(client->session().access_token(), signed_in_now);
  EXPECT_EQ(client->session().refresh_token(), "current-refresh");

  forget_session_token();
  auto from_keychain = runtime.block_on([&] { return voro_client_with_session(runtime); });
  ASSERT_TRUE(from_keychain) << from_keychain.error();
  EXPECT_EQ(from_keychain->session().access_token(), previous_account);
}

// Once the session is in memory the client is built from it alone: a keychain that cannot be read (hung, locked,
// gone) costs a command nothing.
TEST_F(SessionRenewalTest, TheClientIsBuiltWithoutTheKeychain) {
  net::Runtime runtime;
  const std::string signed_in = account_token(runtime.clock(), 3600s);
  remember_session_token(signed_in);
  keychain_->fail_account(std::string(kSessionJwtAccount), platform::keychain_unavailable("Timeout was reached"));
  auto client = runtime.block_on([&] { return voro_client_with_session(runtime); });
  ASSERT_TRUE(client) << client.error();
  EXPECT_EQ(client->session().access_token(), signed_in);
}

TEST_F(SessionRenewalTest, NoSessionAtAllIsExpired) {
  net::Runtime runtime;
  EXPECT_EQ(runtime.block_on([&] { return voro_client_with_session(runtime); }).error(),
            "session expired — sign in again");
}

}  // namespace
}  // namespace voro::client
