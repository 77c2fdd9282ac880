// The session store on a real Secret Service (run through with_secret_service.sh): what one process saves, another
// reads, and a clear leaves nothing behind.

#include <gio/gio.h>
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

// Locks the default collection, as a desktop that logged in by itself leaves it until the user unlocks it.
void lock_default_collection() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  const auto call = [bus](const char* method, GVariant* arguments, const GVariantType* answer) {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                       "org.freedesktop.Secret.Service", method, arguments, answer,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  };
  GVariant* alias = call("ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"));
  ASSERT_NE(alias, nullptr);
  const gchar* collection = nullptr;
  g_variant_get(alias, "(&o)", &collection);
  const gchar* paths[] = {collection, nullptr};
  GVariant* locked = call("Lock", g_variant_new("(^ao)", paths), G_VARIANT_TYPE("(aoo)"));
  EXPECT_NE(locked, nullptr);
  if (locked != nullptr) g_variant_unref(locked);
  g_variant_unref(alias);
  g_object_unref(bus);
}

// A locked keyring holding the session is no empty one: the read asks the desktop to unlock it (here there is
// nobody to answer), and then says the keyring is locked rather than that nothing is stored; so does every later
// read, without asking again.
TEST_F(SecretServiceSession, ALockedKeyringIsNoEmptyOne) {
  protocol::AuthTokenResponse response;
  response.access_token = "header.payload.signature";
  ASSERT_TRUE(SessionStore::persist_keychain(response));
  lock_default_collection();
  for (int read = 0; read < 2; ++read) {
    const auto loaded = SessionStore::load();
    ASSERT_FALSE(loaded) << "read " << read << " answered a session of " << (loaded->access_token() ? "some" : "none");
    EXPECT_EQ(loaded.error().text(), "keychain: Couldn't access platform secure storage: the keyring is locked");
  }
}

}  // namespace
}  // namespace voro::client
