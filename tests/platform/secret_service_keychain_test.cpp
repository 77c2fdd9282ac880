#include "platform/linux/secret_service_keychain.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace voro::platform::linux_adapter {
namespace {

// Without a session bus (so without any Secret Service) every operation must fail; a write that silently went
// nowhere would lose the user's session.
TEST(SecretServiceKeychain, NoSecretServiceIsAnErrorNeverSilentSuccess) {
  testing::TempDir dir;
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "no-bus").string());
  testing::ScopedEnv display("DISPLAY", std::nullopt);
  SecretServiceKeychain keychain;
  EXPECT_TRUE(keychain.is_secure_store());

  const std::string prefix = "Couldn't access platform secure storage: ";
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

// With a display but no session bus the store is out of reach: no bus may be started on the display (its keyring
// would raise a password dialog), every operation fails with the reason.
TEST(SecretServiceKeychain, NoSessionBusFailsWithoutStartingOne) {
  testing::TempDir dir;
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  testing::ScopedEnv display("DISPLAY", ":97");
  SecretServiceKeychain keychain;
  const std::string reason = "Couldn't access platform secure storage: no session bus";
  const auto written = keychain.write("so.voro.desktop.test", "session_jwt", "secret-value");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().message.starts_with(reason)) << written.error().message;
  const auto read = keychain.read("so.voro.desktop.test", "session_jwt");
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().message.starts_with(reason)) << read.error().message;
  const auto removed = keychain.remove("so.voro.desktop.test", "session_jwt");
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().message.starts_with(reason)) << removed.error().message;
}

}  // namespace
}  // namespace voro::platform::linux_adapter
