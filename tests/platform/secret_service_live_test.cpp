// The session store on a real Secret Service (run through with_secret_service.sh): what one process saves, another
// reads, and a clear leaves nothing behind.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// The desktop's prompter as a user who leaves the unlock prompt open sees it: it takes the prompt and never
// answers. It serves on a connection and a thread of its own while it lives.
class OpenPrompter {
 public:
  OpenPrompter() : thread_([this] { serve(); }) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return loop_ != nullptr; });
  }
  ~OpenPrompter() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  OpenPrompter(const OpenPrompter&) = delete;
  OpenPrompter& operator=(const OpenPrompter&) = delete;

  bool asked() const { return asked_; }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.gnome.keyring.internal.Prompter'>"
        "<method name='BeginPrompting'><arg type='o' direction='in'/></method>"
        "<method name='PerformPrompt'><arg type='o' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='s' direction='in'/></method>"
        "<method name='StopPrompting'><arg type='o' direction='in'/></method>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer self) {
          static_cast<OpenPrompter*>(self)->asked_ = true;
          // Kept unanswered, as a prompt nobody answers.
          static_cast<OpenPrompter*>(self)->unanswered_.push_back(invocation);
        },
        nullptr, nullptr, {}};
    const guint object = g_dbus_connection_register_object(bus, "/org/gnome/keyring/Prompter", node->interfaces[0],
                                                           &vtable, this, nullptr, nullptr);
    const guint name = g_bus_own_name_on_connection(bus, "org.gnome.keyring.SystemPrompter",
                                                    G_BUS_NAME_OWNER_FLAGS_REPLACE, nullptr, nullptr, nullptr,
                                                    nullptr);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(mutex_);
      loop_ = loop;
    }
    ready_.notify_all();
    g_main_loop_run(loop);
    for (GDBusMethodInvocation* invocation : unanswered_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "gone");
    }
    g_bus_unown_name(name);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_node_info_unref(node);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  GMainLoop* loop_ = nullptr;
  std::atomic<bool> asked_{false};
  std::vector<GDBusMethodInvocation*> unanswered_;
  std::thread thread_;
};

// Unlocks the default collection with the keyring's password, as the desktop does once the user typed it.
void unlock_default_collection(const char* password) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  const auto call = [bus](const char* interface, const char* method, GVariant* arguments, const GVariantType* answer) {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface, method,
                                       arguments, answer, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  };
  GVariant* alias = call("org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"),
                         G_VARIANT_TYPE("(o)"));
  ASSERT_NE(alias, nullptr);
  GVariant* opened = call("org.freedesktop.Secret.Service", "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")),
                          G_VARIANT_TYPE("(vo)"));
  ASSERT_NE(opened, nullptr);
  const gchar* collection = nullptr;
  g_variant_get(alias, "(&o)", &collection);
  GVariant* output = nullptr;
  const gchar* session = nullptr;
  g_variant_get(opened, "(v&o)", &output, &session);
  GVariant* master = g_variant_new("(o@ay@ays)", session,
                                   g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                                   g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, strlen(password), 1),
                                   "text/plain");
  GVariant* unlocked = call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                            g_variant_new("(o@(oayays))", collection, master), nullptr);
  EXPECT_NE(unlocked, nullptr);
  if (unlocked != nullptr) g_variant_unref(unlocked);
  g_variant_unref(output);
  g_variant_unref(opened);
  g_variant_unref(alias);
  g_object_unref(bus);
}

// A locked keyring holding the session is no empty one: the read asks the desktop to unlock it and, without
// waiting for the user's answer, says the keyring is locked rather than that nothing is stored; so does every later
// read, without asking again. Once the user has unlocked it, the next read finds the session.
TEST_F(SecretServiceSession, ALockedKeyringIsNoEmptyOne) {
  protocol::AuthTokenResponse response;
  response.access_token = "header.payload.signature";
  ASSERT_TRUE(SessionStore::persist_keychain(response));
  lock_default_collection();
  const OpenPrompter prompter;
  for (int read = 0; read < 2; ++read) {
    // On a thread, so that a read held by the open prompt fails the test instead of holding it.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto answered = answer->get_future();
    std::thread([answer] {
      const auto loaded = SessionStore::load();
      answer->set_value(loaded ? (loaded->access_token() ? "some session" : "no session") : loaded.error().text());
    }).detach();
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "read " << read << " waited for the prompt";
    EXPECT_EQ(answered.get(), "keychain: Couldn't access platform secure storage: the keyring is locked");
  }
  for (int look = 0; look < 1200 && !prompter.asked(); ++look) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(prompter.asked()) << "the desktop was never asked";
  unlock_default_collection("keyring-test-password");
  const auto loaded = SessionStore::load();
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->access_token(), "header.payload.signature");
}

// A clear that meets the session locked deletes none of it and says the keyring is locked: one that counted as done
// would leave the session signed out of to be read again once the keyring is unlocked. Unlocked, the clear deletes
// all three items.
TEST_F(SecretServiceSession, AClearOfALockedKeyringIsNoDoneClear) {
  protocol::AuthTokenResponse response;
  response.access_token = "header.payload.signature";
  response.refresh_token = "refresh-1";
  response.features = {"crm"};
  ASSERT_TRUE(SessionStore::persist_keychain(response));
  lock_default_collection();
  {
    const OpenPrompter prompter;
    SessionStore store;
    const auto cleared = store.clear();
    ASSERT_FALSE(cleared) << "a locked keyring was taken for a cleared one";
    EXPECT_EQ(cleared.error().text(), "keychain: Couldn't access platform secure storage: the keyring is locked");
  }
  unlock_default_collection("keyring-test-password");
  EXPECT_EQ(read_elsewhere(kSessionJwtAccount), "header.payload.signature");
  EXPECT_EQ(read_elsewhere(kRefreshTokenAccount), "refresh-1");
  SessionStore store;
  const auto cleared = store.clear();
  ASSERT_TRUE(cleared) << cleared.error().text();
  for (const auto account : {kSessionJwtAccount, kRefreshTokenAccount, kEnabledFeaturesAccount}) {
    EXPECT_EQ(read_elsewhere(account), "(none)") << account;
  }
}

}  // namespace
}  // namespace voro::client
