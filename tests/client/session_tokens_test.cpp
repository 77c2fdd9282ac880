#include "client/session_tokens.h"

#include <gtest/gtest.h>

#include "client/keychain_fixture.h"
#include "protocol/json/record.h"
#include "support/test_jwt.h"

namespace voro::client {
namespace {

using namespace std::chrono_literals;
using testing::account_claims;
using testing::make_test_jwt;

class SessionTokensTest : public KeychainTest {
 protected:
  std::string account_token(std::chrono::seconds expires_in) const {
    return make_test_jwt(account_claims(clock_.wall_now() + expires_in));
  }
  std::string token_with(nlohmann::json claims) const { return make_test_jwt(claims); }
  std::int64_t now_seconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock_.wall_now().time_since_epoch()).count();
  }

  ManualClock clock_;
};

TEST_F(SessionTokensTest, CachesKeepTheirValues) {
  EXPECT_EQ(memory_session_token_any(), std::nullopt);
  remember_session_token("");
  EXPECT_EQ(memory_session_token_any(), "");

  remember_refresh_token("refresh-1");
  remember_refresh_token("");
  EXPECT_EQ(take_cached_refresh_token(), "refresh-1");
  EXPECT_EQ(take_cached_refresh_token(), "refresh-1");

  forget_session_token();
  EXPECT_EQ(memory_session_token_any(), std::nullopt);
  EXPECT_EQ(take_cached_refresh_token(), std::nullopt);
}

TEST_F(SessionTokensTest, LoadSessionTokenPrefersAFreshMemoryTokenElseTheKeychain) {
  const std::string fresh = account_token(1h);
  const std::string stored_token = account_token(2h);
  store("session_jwt", stored_token);
  store("refresh_token", "opaque-refresh");

  remember_session_token(fresh);
  EXPECT_EQ(load_session_token(clock_), fresh);
  EXPECT_EQ(take_cached_refresh_token(), std::nullopt);  // the keychain was not read

  clock_.advance(1h - 60s);  // the memory token is now expiring
  EXPECT_EQ(load_session_token(clock_), stored_token);
  EXPECT_EQ(memory_session_token_any(), stored_token);
  EXPECT_EQ(take_cached_refresh_token(), "opaque-refresh");
}

TEST_F(SessionTokensTest, AnExpiredKeychainTokenIsStillReturnedAndCached) {
  const std::string expired = account_token(-1h);
  store("session_jwt", expired);
  EXPECT_EQ(load_session_token(clock_), expired);
  EXPECT_EQ(memory_session_token_any(), expired);
  EXPECT_TRUE(has_account_session(clock_));
}

TEST_F(SessionTokensTest, KeychainFailureReadsAsNoSession) {
  keychain_->fail_account("session_jwt", platform::keychain_unavailable("no secret service"));
  EXPECT_EQ(load_session_token(clock_), std::nullopt);
  EXPECT_FALSE(has_account_session(clock_));
  EXPECT_EQ(memory_session_token_any(), std::nullopt);
}

TEST_F(SessionTokensTest, AfterTheStartUpLoadTheCachesAreTheSessionOfRecord) {
  const std::string expired = account_token(-1h);
  store(kSessionJwtAccount, expired);
  store(kRefreshTokenAccount, "refresh-1");
  load_stored_session_in_background();
  EXPECT_EQ(load_session_token(clock_), expired);

  // The keychain is not read again: a store that would now fail, or hold another session, changes nothing.
  keychain_->fail_account("session_jwt", platform::keychain_unavailable("no secret service"));
  EXPECT_EQ(load_session_token(clock_), expired);
  EXPECT_EQ(stored_refresh_token(clock_), "refresh-1");
  keychain_->fail_account("session_jwt", std::nullopt);
  forget_session_token();
  EXPECT_EQ(load_session_token(clock_), std::nullopt);
  EXPECT_EQ(stored_refresh_token(clock_), std::nullopt);
  EXPECT_FALSE(has_account_session(clock_));
}

// A keyring that did not answer the start-up read is read again once it does; a sign-in or sign-out since then is
// the session of record, and what the keyring held before it is not taken up.
TEST_F(SessionTokensTest, AnUnreadStoredSessionIsReadAgainOnceTheKeychainAnswers) {
  const std::string stored = account_token(1h);
  store(kSessionJwtAccount, stored);
  keychain_->fail_account("session_jwt", platform::keychain_unavailable("Timeout was reached"));
  load_stored_session_in_background();
  EXPECT_EQ(load_session_token(clock_), std::nullopt);
  EXPECT_FALSE(reload_unread_stored_session());

  keychain_->fail_account("session_jwt", std::nullopt);
  EXPECT_TRUE(reload_unread_stored_session());
  EXPECT_EQ(load_session_token(clock_), stored);
  // Read once: the caches stay in charge from here on.
  forget_session_token();
  EXPECT_TRUE(reload_unread_stored_session());
  EXPECT_EQ(load_session_token(clock_), std::nullopt);
}

// A locked keyring at start-up is no signed-out start: a user who asks hears why the session cannot be read, and
// the same question reads it once the keyring was unlocked.
TEST_F(SessionTokensTest, ReadingTheStoredSessionNowSaysWhyItCannotBeRead) {
  const std::string stored = account_token(1h);
  store(kSessionJwtAccount, stored);
  keychain_->fail_account("session_jwt", platform::keychain_unavailable("the keyring is locked"));
  load_stored_session_in_background();
  const auto locked = read_stored_session_now();
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().text(), "keychain: Couldn't access platform secure storage: the keyring is locked");
  EXPECT_EQ(load_session_token(clock_), std::nullopt);

  keychain_->fail_account("session_jwt", std::nullopt);
  EXPECT_TRUE(read_stored_session_now());
  EXPECT_EQ(load_session_token(clock_), stored);
}

TEST_F(SessionTokensTest, AStoredSessionReadLateNeverReplacesAnAccountBoundary) {
  store(kSessionJwtAccount, account_token(1h));
  keychain_->fail_account("session_jwt", platform::keychain_unavailable("Timeout was reached"));
  load_stored_session_in_background();
  EXPECT_FALSE(reload_unread_stored_session());
  mark_account_boundary();
  keychain_->fail_account("session_jwt", std::nullopt);
  EXPECT_TRUE(reload_unread_stored_session());
  EXPECT_EQ(memory_session_token_any(), std::nullopt);
}

TEST_F(SessionTokensTest, AuthStatusAndAccountSessionTable) {
  const auto exp = now_seconds() + 3600;
  struct Case {
    std::string name;
    std::string token;
    AuthStatus status;
    bool account_session;
  };
  const Case cases[] = {
      {"account on a team", token_with({{"sub", "u-1"}, {"team_id", "t-1"}, {"exp", exp}}), {true, true, "u-1", "t-1"},
       true},
      {"device session", token_with({{"sub", "device-abc"}, {"team_id", "t-1"}, {"exp", exp}}),
       {true, false, "device-abc", "t-1"}, false},
      {"three-letter subject", token_with({{"sub", "dev"}, {"exp", exp}}), {true, true, "dev", std::nullopt}, false},
      {"team but no subject", token_with({{"team_id", "t-1"}, {"exp", now_seconds() + 30}}),
       {false, false, std::nullopt, "t-1"}, false},
      {"neither claim", token_with({{"exp", exp}}), {false, false, std::nullopt, std::nullopt}, false},
      {"expired account", token_with({{"sub", "u-1"}, {"team_id", "t-1"}, {"exp", now_seconds() - 10}}),
       {false, true, "u-1", "t-1"}, true},
      {"malformed", "a..c", {false, false, std::nullopt, std::nullopt}, false},
  };
  for (const auto& c : cases) {
    const AuthStatus status = auth_status_from_token(c.token, clock_);
    EXPECT_EQ(protocol::json::to_text(status), protocol::json::to_text(c.status)) << c.name;
    forget_session_token();
    store("session_jwt", c.token);
    EXPECT_EQ(has_account_session(clock_), c.account_session) << c.name;
  }
  EXPECT_EQ(protocol::json::to_text(AuthStatus{}),
            R"({"signed_in":false,"has_account":false,"user_id":null,"team_id":null})");
}

TEST_F(SessionTokensTest, StoredRefreshTokenRules) {
  EXPECT_EQ(stored_refresh_token(clock_), std::nullopt);

  store("refresh_token", "opaque");
  EXPECT_EQ(stored_refresh_token(clock_), "opaque");

  store("refresh_token", "");
  EXPECT_EQ(stored_refresh_token(clock_), std::nullopt);

  store("refresh_token", account_token(1h));
  EXPECT_EQ(stored_refresh_token(clock_), account_token(1h));
  store("refresh_token", account_token(-1h));
  EXPECT_EQ(stored_refresh_token(clock_), std::nullopt);

  // An expiring cached JWT gives none without consulting the keychain.
  store("refresh_token", "opaque");
  remember_refresh_token(account_token(30s));
  EXPECT_EQ(stored_refresh_token(clock_), std::nullopt);

  forget_session_token();
  keychain_->fail_account("refresh_token", platform::keychain_failure("broken"));
  EXPECT_EQ(stored_refresh_token(clock_), std::nullopt);
}

TEST_F(SessionTokensTest, SnapshotNeedsAFreshTokenWithUuidTeamAndAgent) {
  EXPECT_EQ(cached_call_stream_session_snapshot(clock_), std::nullopt);

  remember_session_token(account_token(1h));
  const auto snapshot = cached_call_stream_session_snapshot(clock_);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->token, account_token(1h));
  EXPECT_EQ(snapshot->team_id, parse_uuid(testing::kTestTeamId));
  EXPECT_EQ(snapshot->agent_id, parse_uuid(testing::kTestAgentId));
  EXPECT_TRUE(call_stream_session_snapshot_is_current(*snapshot));

  auto claims = account_claims(clock_.wall_now() + 1h);
  claims["agent_id"] = "agent-7";
  remember_session_token(make_test_jwt(claims));
  EXPECT_EQ(cached_call_stream_session_snapshot(clock_), std::nullopt);
  EXPECT_FALSE(call_stream_session_snapshot_is_current(*snapshot));  // a rotation replaced the token

  remember_session_token(account_token(30s));
  EXPECT_EQ(cached_call_stream_session_snapshot(clock_), std::nullopt);
}

TEST_F(SessionTokensTest, SnapshotGoesStaleAtEveryBoundary) {
  const std::string token = account_token(1h);
  remember_session_token(token);
  const auto before = cached_call_stream_session_snapshot(clock_);
  ASSERT_TRUE(before);

  mark_account_boundary();
  EXPECT_EQ(cached_call_stream_session_snapshot(clock_), std::nullopt);  // streams may not use the session
  remember_session_token(token);                                          // the same token cached again
  EXPECT_FALSE(call_stream_session_snapshot_is_current(*before));
  const auto after = cached_call_stream_session_snapshot(clock_);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->generation, before->generation + 1);
  EXPECT_TRUE(call_stream_session_snapshot_is_current(*after));

  forget_session_token();
  EXPECT_FALSE(call_stream_session_snapshot_is_current(*after));
  EXPECT_EQ(cached_call_stream_session_snapshot(clock_), std::nullopt);
}

TEST_F(SessionTokensTest, ARenewedTokenKeepsTheStreamOnlyForTheSameGenerationTeamAndAgent) {
  remember_session_token(account_token(1h));
  const auto started = cached_call_stream_session_snapshot(clock_);
  ASSERT_TRUE(started);
  EXPECT_EQ(renewed_call_stream_session_snapshot(*started, clock_), started);

  remember_session_token(account_token(2h));  // a rotation: same account, new token
  const auto renewed = renewed_call_stream_session_snapshot(*started, clock_);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->token, account_token(2h));
  EXPECT_EQ(renewed->generation, started->generation);

  auto claims = account_claims(clock_.wall_now() + 3h);
  claims["team_id"] = "8d0b7c1e-7d1c-4b7e-9b55-3f7a8b2d9c10";
  remember_session_token(make_test_jwt(claims));  // another team
  EXPECT_EQ(renewed_call_stream_session_snapshot(*renewed, clock_), std::nullopt);

  remember_session_token(account_token(2h));
  mark_account_boundary();
  remember_session_token(account_token(2h));  // the same account after a boundary: a new generation
  EXPECT_EQ(renewed_call_stream_session_snapshot(*renewed, clock_), std::nullopt);
}

}  // namespace
}  // namespace voro::client
