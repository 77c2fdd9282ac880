#include "client/session_store.h"

#include <gtest/gtest.h>

#include "client/keychain_fixture.h"

namespace voro::client {
namespace {

using platform::KeychainError;

protocol::AuthTokenResponse token_response(std::string access, std::string refresh, std::vector<std::string> features) {
  protocol::AuthTokenResponse response;
  response.access_token = std::move(access);
  response.refresh_token = std::move(refresh);
  response.features = std::move(features);
  return response;
}

// The service choice is process-wide and set once, so its whole life is one test.
TEST(SessionService, ChosenOnceFromTheIdentifier) {
  EXPECT_EQ(keychain_service(), "so.voro.desktop");

  auto wrong_case = initialize_session_service("com.voro.APP.dev");
  ASSERT_FALSE(wrong_case);
  EXPECT_EQ(wrong_case.error().text(), "session identity: unrecognized application identifier: com.voro.APP.dev");
  EXPECT_EQ(keychain_service(), "so.voro.desktop");

  EXPECT_TRUE(initialize_session_service("com.voro.app.dev"));
  EXPECT_EQ(keychain_service(), "so.voro.desktop.dev");
  EXPECT_TRUE(initialize_session_service("com.voro.app.dev"));

  auto other = initialize_session_service("com.voro.app");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().kind, SessionError::Kind::Identity);
  EXPECT_EQ(other.error().text(), "session identity: Keychain service is already initialized as so.voro.desktop.dev");
  EXPECT_EQ(keychain_service(), "so.voro.desktop.dev");

  auto keychain = std::make_shared<platform::fake::FakeKeychain>();
  install_keychain(keychain);
  ASSERT_TRUE(write_secret("session_jwt", "tok"));
  EXPECT_EQ(keychain->get("so.voro.desktop.dev", "session_jwt"), "tok");
  EXPECT_EQ(keychain->get("so.voro.desktop", "session_jwt"), std::nullopt);
  install_keychain(nullptr);
}

using SessionStoreTest = KeychainTest;

TEST_F(SessionStoreTest, EmptyKeychainLoadsNothingAndClears) {
  auto loaded = SessionStore::load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->access_token(), std::nullopt);
  EXPECT_EQ(loaded->refresh_token(), std::nullopt);
  EXPECT_EQ(SessionStore::load_features(), std::nullopt);
  SessionStore store;
  EXPECT_TRUE(store.clear());
}

TEST_F(SessionStoreTest, PersistLoadAndClearRoundTrip) {
  ASSERT_TRUE(SessionStore::persist_keychain(token_response("access-1", "refresh-1", {"drive", "scheduling_act"})));
  EXPECT_EQ(stored("session_jwt"), "access-1");
  EXPECT_EQ(stored("refresh_token"), "refresh-1");
  EXPECT_EQ(stored("enabled_features"), R"(["drive","scheduling_act"])");

  auto loaded = SessionStore::load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->access_token(), "access-1");
  EXPECT_EQ(loaded->refresh_token(), "refresh-1");
  EXPECT_EQ(SessionStore::load_features(), (std::vector<std::string>{"drive", "scheduling_act"}));

  // An empty refresh token or feature list leaves what is stored.
  ASSERT_TRUE(SessionStore::persist_keychain(token_response("access-2", "", {})));
  EXPECT_EQ(stored("session_jwt"), "access-2");
  EXPECT_EQ(stored("refresh_token"), "refresh-1");
  EXPECT_EQ(stored("enabled_features"), R"(["drive","scheduling_act"])");

  SessionStore store = std::move(*loaded);
  ASSERT_TRUE(store.clear());
  EXPECT_EQ(store.access_token(), std::nullopt);
  EXPECT_EQ(store.refresh_token(), std::nullopt);
  EXPECT_TRUE(keychain_->items().empty());
}

TEST_F(SessionStoreTest, StoredEmptyTokenIsPresentAndEmpty) {
  store("session_jwt", "");
  auto loaded = SessionStore::load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->access_token(), "");
  EXPECT_EQ(loaded->refresh_token(), std::nullopt);
}

TEST_F(SessionStoreTest, FeatureListThatIsNotAnArrayOfStringsReadsAsMissingAndStays) {
  for (const std::string value : {R"({"drive":true})", R"(["drive",1])", "not json", R"(["a"] x)"}) {
    store("enabled_features", value);
    EXPECT_EQ(SessionStore::load_features(), std::nullopt) << value;
    EXPECT_EQ(stored("enabled_features"), value);
  }
}

TEST_F(SessionStoreTest, FailuresStopTheSequenceAndKeepTheirText) {
  keychain_->fail_account("refresh_token", platform::keychain_failure("the store said no"));

  auto loaded = SessionStore::load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text(), "keychain: Platform secure storage failure: the store said no");

  auto persisted = SessionStore::persist_keychain(token_response("access", "refresh", {"drive"}));
  ASSERT_FALSE(persisted);
  EXPECT_EQ(stored("session_jwt"), "access");         // written before the failure
  EXPECT_EQ(stored("enabled_features"), std::nullopt);  // never reached

  SessionStore store("access", "refresh");
  auto cleared = store.clear();
  ASSERT_FALSE(cleared);
  EXPECT_EQ(store.access_token(), std::nullopt);  // memory is cleared first
  EXPECT_EQ(stored("session_jwt"), std::nullopt);

  // A failed write is never reported as success, and a failed feature read is simply no list.
  keychain_->fail_account("enabled_features", platform::keychain_unavailable("no secret service"));
  EXPECT_EQ(SessionStore::load_features(), std::nullopt);
  auto write = write_secret("enabled_features", "[]");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().text(), "keychain: Couldn't access platform secure storage: no secret service");
}

TEST_F(SessionStoreTest, StoredBytesThatAreNotTextAreAFailure) {
  store("session_jwt", "\xff\xfe");
  auto loaded = SessionStore::load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text(), "keychain: Data is not UTF-8 encoded");
}

TEST_F(SessionStoreTest, OnlyTheUsersOwnSecureStoreIsUsed) {
  keychain_->set_secure_store(false);
  const std::string expected = "keychain: native macOS Keychain backend is not active";
  auto loaded = SessionStore::load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text(), expected);
  auto written = write_secret("session_jwt", "tok");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), expected);
  auto removed = delete_secret("session_jwt");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text(), expected);
  EXPECT_EQ(SessionStore::load_features(), std::nullopt);
  EXPECT_TRUE(keychain_->items().empty());

  install_keychain(nullptr);
  auto none = read_secret("session_jwt");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, SessionError::Kind::Keychain);
}

TEST(SessionStoreMemory, AdoptingTokens) {
  SessionStore store;
  store.adopt_tokens(token_response("", "", {}));
  EXPECT_EQ(store.access_token(), "");
  EXPECT_EQ(store.refresh_token(), "");

  store.adopt_refresh_token("refresh-1");
  store.adopt_refresh_token("");
  EXPECT_EQ(store.refresh_token(), "refresh-1");
  store.adopt_access_token("");
  EXPECT_EQ(store.access_token(), "");
  store.adopt_access_token("access-1");
  EXPECT_EQ(store.access_token(), "access-1");
}

}  // namespace
}  // namespace voro::client
