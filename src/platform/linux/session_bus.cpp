#include "platform/linux/session_bus.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace voro::platform::linux_adapter {
namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// A socket below a file that is not a folder: no bus can ever listen there, and connecting fails at once.
constexpr std::string_view kNoBusAddress = "unix:path=/dev/null/no-session-bus";

}  // namespace

bool session_bus_named() {
  const char* address = std::getenv(kAddressVariable);
  if (address != nullptr && *address != '\0') return address != kNoBusAddress;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  return runtime != nullptr && *runtime != '\0' &&
         std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", error);
}

void go_without_session_bus() { ::setenv(kAddressVariable, kNoBusAddress.data(), 1); }

}  // namespace voro::platform::linux_adapter
