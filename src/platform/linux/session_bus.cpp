#include "platform/linux/session_bus.h"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace voro::platform::linux_adapter {
namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// A socket below a file that is not a folder: no bus can ever listen there, and connecting fails at once.
constexpr std::string_view kNoBusAddress = "unix:path=/dev/null/no-session-bus";

// The entries of a D-Bus address list, less those that start a bus when they are tried. A ';' inside a value is
// always escaped, so the list splits on every one.
std::string without_autolaunch(std::string_view list) {
  std::string kept;
  while (!list.empty()) {
    const auto end = list.find(';');
    const std::string_view entry = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (entry.empty() || entry.substr(0, entry.find(':')) == "autolaunch") continue;
    if (!kept.empty()) kept += ';';
    kept += entry;
  }
  return kept;
}

std::optional<std::string> user_bus_socket() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return std::nullopt;
  const auto socket = std::filesystem::path(runtime) / "bus";
  std::error_code error;
  if (!std::filesystem::is_socket(socket, error)) return std::nullopt;
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

// The desktop's address while the libraries are pointed at none (wait_for_session_bus()).
std::mutex waiting_mutex;
std::optional<std::string> waited_for;

std::optional<std::string> desktop_address() {
  const char* given = std::getenv(kAddressVariable);
  if (given != nullptr && given == kNoBusAddress) return std::nullopt;
  auto address = without_autolaunch(given != nullptr ? given : "");
  if (!address.empty()) return address;
  return user_bus_socket();
}

}  // namespace

std::optional<std::string> session_bus_address() {
  {
    const std::lock_guard lock(waiting_mutex);
    if (waited_for) return waited_for;
  }
  return desktop_address();
}

bool session_bus_named() { return session_bus_address().has_value(); }

void settle_session_bus_address() {
  const auto address = desktop_address();
  ::setenv(kAddressVariable, address ? address->c_str() : kNoBusAddress.data(), 1);
}

void wait_for_session_bus() {
  auto address = session_bus_address();
  if (!address) return;
  const std::lock_guard lock(waiting_mutex);
  waited_for = std::move(address);
  ::setenv(kAddressVariable, kNoBusAddress.data(), 1);
}

bool waiting_for_session_bus() {
  const std::lock_guard lock(waiting_mutex);
  return waited_for.has_value();
}

void stop_waiting_for_session_bus() {
  const std::lock_guard lock(waiting_mutex);
  if (!waited_for) return;
  // The variable is set already, and the C library then replaces its value in place: a thread that reads the
  // environment meanwhile finds the old address or the new one, never a list being rebuilt.
  ::setenv(kAddressVariable, waited_for->c_str(), 1);
  waited_for.reset();
}

}  // namespace voro::platform::linux_adapter
