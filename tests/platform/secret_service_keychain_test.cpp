#include "platform/linux/secret_service_keychain.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace voro::platform::linux_adapter {
namespace {

// Writing, reading and removing all fail with a message that starts with `prefix` and never holds the secret.
void every_operation_fails_with(SecretServiceKeychain& keychain, const std::string& prefix) {
  const auto written = keychain.write("so.voro.desktop.test", "session_jwt", "secret-value");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().message.starts_with(prefix)) << written.error().message;
  EXPECT_EQ(written.error().message.find("secret-value"), std::string::npos);
  const auto read = keychain.read("so.voro.desktop.test", "session_jwt");
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().message.starts_with(prefix)) << read.error().message;
  const auto removed = keychain.remove("so.voro.desktop.test", "session_jwt");
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().message.starts_with(prefix)) << removed.error().message;
}

// Without a session bus (so without any Secret Service) every operation must fail; a write that silently went
// nowhere would lose the user's session.
TEST(SecretServiceKeychain, NoSecretServiceIsAnErrorNeverSilentSuccess) {
  testing::TempDir dir;
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "no-bus").string());
  testing::ScopedEnv display("DISPLAY", std::nullopt);
  SecretServiceKeychain keychain;
  EXPECT_TRUE(keychain.is_secure_store());

  every_operation_fails_with(keychain, "Couldn't access platform secure storage: ");
}

// With a display but no session bus the store is out of reach: no bus may be started on the display (its keyring
// would raise a password dialog), every operation fails with the reason.
TEST(SecretServiceKeychain, NoSessionBusFailsWithoutStartingOne) {
  testing::TempDir dir;
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  testing::ScopedEnv display("DISPLAY", ":97");
  SecretServiceKeychain keychain;
  every_operation_fails_with(keychain, "Couldn't access platform secure storage: no session bus");
}

}  // namespace
}  // namespace voro::platform::linux_adapter
