#include "platform/linux/secret_service_keychain.h"

#include <libsecret/secret.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "platform/linux/session_bus.h"
#include "platform/linux/session_connection.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kSecretServiceKeychainLogTarget = "voro_desktop_lib::keychain";
constexpr const char* kServiceAttribute = "service";
constexpr const char* kAccountAttribute = "account";
constexpr const char* kSecretServiceName = "org.freedesktop.secrets";

// Whether this process asked the desktop to unlock the keyring already.
std::atomic<bool> unlock_asked{false};

// Items are found by their two attributes alone. A search that also names the schema ("xdg:schema") finds none of
// them while their collection is locked (a keyring restarted without unlocking, as after a reboot whose login did
// not unlock it), and a locked keyring would read as an empty one.
const SecretSchema& session_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "so.voro.desktop.Secret";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {kServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {kAccountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return schema;
}

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

struct ValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;

// No Secret Service on the bus, no bus at all, or a collection the user keeps locked: the store is out of reach.
// Anything else is a failure of the store itself.
KeychainError describe(const GError* error) {
  const std::string detail = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  const bool unreachable = error != nullptr && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                                                (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED));
  return unreachable ? keychain_unavailable(detail) : keychain_failure(detail);
}

struct ItemListDeleter {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListDeleter>;

struct AttributesDeleter {
  void operator()(GHashTable* attributes) const { g_hash_table_unref(attributes); }
};

// The items holding the session, locked or not, with their secrets loaded where they can be read when `secrets`.
// A search unlocks nothing, so it shows no prompt of its own: a locked keyring is told from an empty one without
// the user being asked.
Result<ItemList, KeychainError> matching_items(const std::string& service, const std::string& account,
                                              GCancellable* cancel, bool secrets = true) {
  const std::unique_ptr<GHashTable, AttributesDeleter> attributes(secret_attributes_build(
      &session_schema(), kServiceAttribute, service.c_str(), kAccountAttribute, account.c_str(), nullptr));
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (secrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
  GError* raw_error = nullptr;
  ItemList found(secret_service_search_sync(nullptr, &session_schema(), attributes.get(), flags, cancel, &raw_error));
  const ErrorPtr error(raw_error);
  if (error) return err(describe(error.get()));
  return found;
}

// Shows the desktop's unlock prompt for the locked ones of `items`, unless it was shown before in this process.
// The user's answer may take long or never come: the prompt waits for it on a thread of its own, and the calls
// meanwhile answer that the keyring is locked; once the user has unlocked it, `unlocked` is told at once, so that
// what waits on the keyring (the session to read, a sign-out to finish) goes on without waiting for a retry.
void ask_to_unlock(GList* items, GCancellable* cancel, const std::function<void()>& unlocked) {
  // Asked once: a user who dismissed the prompt is not asked again and again; the keyring unlocked some other way
  // is found by the next read.
  if (unlock_asked.exchange(true)) return;
  GList* locked = nullptr;
  for (GList* item = items; item != nullptr; item = item->next) {
    if (secret_item_get_locked(SECRET_ITEM(item->data))) locked = g_list_prepend(locked, g_object_ref(item->data));
  }
  log::info(kSecretServiceKeychainLogTarget, "the keyring is locked; asking the desktop to unlock it");
  auto prompt = [locked = ItemList(locked), cancel = g_object_ref(cancel), unlocked] {
    GError* raw_error = nullptr;
    const gint opened = secret_service_unlock_sync(nullptr, locked.get(), cancel, nullptr, &raw_error);
    g_object_unref(cancel);
    const ErrorPtr error(raw_error);
    if (error || opened <= 0) {
      log::warn(kSecretServiceKeychainLogTarget,
                "the keyring stays locked; the session it holds is read once it is unlocked",
                {{"error", error && error->message != nullptr ? error->message : "dismissed"}});
      return;
    }
    log::info(kSecretServiceKeychainLogTarget, "the keyring was unlocked");
    if (unlocked) unlocked();
  };
  try {
    std::thread(std::move(prompt)).detach();
  } catch (const std::system_error&) {
    log::warn(kSecretServiceKeychainLogTarget,
              "no thread to ask the desktop to unlock the keyring; it is read once it is unlocked");
  }
}

// Without a session bus the bus library would start a bus of its own on the X display, whose keyring then asks the
// user for a new password in a dialog. The store is simply out of reach then, as without a display.
std::optional<KeychainError> missing_session_bus() {
  if (session_bus_named()) return std::nullopt;
  return keychain_unavailable("no session bus");
}

}  // namespace

// libsecret keeps one Secret Service for the process on the shared connection and would answer every later call
// with "The connection is closed": it lets go of it with the closed connection, so that the next call connects to
// the bus as it is now.
SecretServiceKeychain::SecretServiceKeychain(std::function<void()> may_answer_again)
    : may_answer_again_(std::move(may_answer_again)),
      bus_watch_(session_connection().watch([this](GDBusConnection* bus) { follow(bus); })),
      cancel_(g_cancellable_new()) {}

SecretServiceKeychain::~SecretServiceKeychain() {
  session_connection().unwatch(bus_watch_);
  stop_following();
  g_object_unref(cancel_);
}

// A keyring that starts on the bus (or starts again), and a collection that changes (unlocked by its prompt, by
// the desktop's keyring manager or a login), may answer what it refused before. libsecret's Secret Service holds
// the session it opened with the keyring, which a keyring that stopped took with it: it is let go of as the
// keyring goes and comes, so that the next call opens one with the keyring as it is now.
void SecretServiceKeychain::follow(GDBusConnection* bus) {
  stop_following();
  secret_service_disconnect();
  if (bus == nullptr) return;
  followed_ = G_DBUS_CONNECTION(g_object_ref(bus));
  name_watch_ = g_bus_watch_name_on_connection(
      bus, kSecretServiceName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
        auto* self = static_cast<SecretServiceKeychain*>(data);
        if (self->keyring_owner_ == owner) return;
        self->keyring_owner_ = owner;
        secret_service_disconnect();
        if (self->may_answer_again_) self->may_answer_again_();
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<SecretServiceKeychain*>(data);
        if (self->keyring_owner_.empty()) return;
        self->keyring_owner_.clear();
        secret_service_disconnect();
      },
      this, nullptr);
  if (!may_answer_again_) return;
  collection_changes_ = g_dbus_connection_signal_subscribe(
      bus, nullptr, "org.freedesktop.Secret.Service", "CollectionChanged", "/org/freedesktop/secrets", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
        static_cast<SecretServiceKeychain*>(data)->may_answer_again_();
      },
      this, nullptr);
}

void SecretServiceKeychain::stop_following() {
  if (followed_ == nullptr) return;
  g_bus_unwatch_name(name_watch_);
  if (collection_changes_ != 0) g_dbus_connection_signal_unsubscribe(followed_, collection_changes_);
  collection_changes_ = 0;
  keyring_owner_.clear();
  g_object_unref(followed_);
  followed_ = nullptr;
}

void SecretServiceKeychain::abandon_calls() { g_cancellable_cancel(cancel_); }

Result<std::optional<std::string>, KeychainError> SecretServiceKeychain::read(std::string_view service,
                                                                               std::string_view account) {
  if (auto missing = missing_session_bus()) return err(std::move(*missing));
  auto found = matching_items(std::string(service), std::string(account), cancel_);
  if (!found) return err(std::move(found.error()));
  bool locked = false;
  for (GList* item = found->get(); item != nullptr; item = item->next) {
    if (secret_item_get_locked(SECRET_ITEM(item->data))) {
      locked = true;
      continue;
    }
    const ValuePtr value(secret_item_get_secret(SECRET_ITEM(item->data)));
    if (!value) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::optional<std::string>(std::string(bytes, length));
  }
  if (!locked) return std::optional<std::string>{};
  ask_to_unlock(found->get(), cancel_, may_answer_again_);
  return err(keychain_locked());
}

Result<void, KeychainError> SecretServiceKeychain::write(std::string_view service, std::string_view account,
                                                         std::string_view secret) {
  if (auto missing = missing_session_bus()) return err(std::move(*missing));
  const std::string service_text(service);
  const std::string account_text(account);
  const std::string label = "Voro session (" + service_text + ", " + account_text + ")";
  const std::string secret_text(secret);  // never a null pointer, even for an empty secret
  ValuePtr value(secret_value_new(secret_text.c_str(), static_cast<gssize>(secret_text.size()), "text/plain"));
  GError* raw_error = nullptr;
  const gboolean stored =
      secret_password_store_binary_sync(&session_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                        cancel_, &raw_error, kServiceAttribute, service_text.c_str(),
                                        kAccountAttribute, account_text.c_str(), nullptr);
  const ErrorPtr error(raw_error);
  if (error || !stored) return err(describe(error.get()));
  return {};
}

Result<void, KeychainError> SecretServiceKeychain::remove(std::string_view service, std::string_view account) {
  if (auto missing = missing_session_bus()) return err(std::move(*missing));
  const std::string service_text(service);
  const std::string account_text(account);
  // Removed only once a search finds none of the items, locked or not: a locked item cannot be deleted, and a clear
  // that skipped it would leave the session to be read back as soon as the keyring is unlocked.
  auto found = matching_items(service_text, account_text, cancel_, false);
  if (!found) return err(std::move(found.error()));
  bool locked = false;
  for (GList* item = found->get(); item != nullptr; item = item->next) {
    if (secret_item_get_locked(SECRET_ITEM(item->data))) {
      locked = true;
      continue;
    }
    GError* raw_error = nullptr;
    secret_item_delete_sync(SECRET_ITEM(item->data), cancel_, &raw_error);
    const ErrorPtr error(raw_error);
    if (error) return err(describe(error.get()));
  }
  if (locked) {
    ask_to_unlock(found->get(), cancel_, may_answer_again_);
    return err(keychain_locked());
  }
  auto left = matching_items(service_text, account_text, cancel_, false);
  if (!left) return err(std::move(left.error()));
  if (*left) return err(keychain_failure("the keyring still holds the item after deleting it"));
  return {};
}

}  // namespace voro::platform::linux_adapter
