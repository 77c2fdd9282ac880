// The session store on a real Secret Service (run through with_secret_service.sh): what one process saves, another
// reads, and a clear leaves nothing behind.

#include <gtest/gtest.h>

#include <memory>

#include "base/subprocess.h"
#include "client/session_store.h"
#include "platform/linux/secret_service_keychain.h"
#include "support/test_paths.h"

namespace voro::client {
namespace {

struct SecretServiceSession : ::testing::Test {
  void SetUp() override { install_keychain(std::make_shared<platform::linux_adapter::SecretServiceKeychain>()); }
  void TearDown() override { install_keychain(nullptr); }

  // The item as another process sees it: its value, "(none)", or "(failed: ...)".
  static std::string read_elsewhere(std::string_view account) {
    const auto probe = run_program({voro::testing::test_path_text(VORO_KEYCHAIN_PROBE), std::string(keychain_service()), std::string(account)});
    if (!probe) return "(probe did not start)";
    if (probe->exit_status == 1) return "(none)";
    if (probe->exit_status != 0) return "(failed)";
    return probe->standard_output;
  }
};

TEST_F(SecretServiceSession, SavesLoadsAndClearsTheThreeItemsAcrossProcesses) {
  const auto empty = SessionStore::load();
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_FALSE(empty->access_token());

  protocol::AuthTokenResponse response;
  response.access_token = "header.payload.signature";
  response.refresh_token = "refresh-1";
  response.features = {"crm", "inbox"};
  const auto saved = SessionStore::persist_keychain(response);
  ASSERT_TRUE(saved) << saved.error().text();

  const auto loaded = SessionStore::load();
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->access_token(), "header.payload.signature");
  EXPECT_EQ(loaded->refresh_token(), "refresh-1");
  EXPECT_EQ(SessionStore::load_features(), (std::vector<std::string>{"crm", "inbox"}));

  EXPECT_EQ(read_elsewhere(kSessionJwtAccount), "header.payload.signature");
  EXPECT_EQ(read_elsewhere(kRefreshTokenAccount), "refresh-1");
  EXPECT_EQ(read_elsewhere(kEnabledFeaturesAccount), R"(["crm","inbox"])");

  // A second save replaces the values in place.
  response.access_token = "second.access.token";
  ASSERT_TRUE(SessionStore::persist_keychain(response));
  EXPECT_EQ(read_elsewhere(kSessionJwtAccount), "second.access.token");

  SessionStore store = *loaded;
  const auto cleared = store.clear();
  ASSERT_TRUE(cleared) << cleared.error().text();
  for (const auto account : {kSessionJwtAccount, kRefreshTokenAccount, kEnabledFeaturesAccount}) {
    EXPECT_EQ(read_elsewhere(account), "(none)") << account;
  }
  EXPECT_FALSE(SessionStore::load()->access_token());
  EXPECT_TRUE(store.clear());  // nothing left to delete is not a failure
}

}  // namespace
}  // namespace voro::client
