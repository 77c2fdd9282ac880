#include "platform/linux/session_bus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gio/gio.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace voro::platform::linux_adapter {
namespace {

using voro::testing::ScopedEnv;
using voro::testing::TempDir;

// A socket file at `path`, as a user's bus leaves in XDG_RUNTIME_DIR; nothing listens on it.
void leave_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

struct AddressCase {
  const char* name;
  std::optional<std::string> given;  // DBUS_SESSION_BUS_ADDRESS; none: unset
  bool user_bus;                     // a bus socket in XDG_RUNTIME_DIR
  // What the process keeps: "{user bus}" stands for the user's bus socket; none: no bus.
  std::optional<std::string> kept;
};

const AddressCase kAddresses[] = {
    {"UnsetWithoutUserBus", std::nullopt, false, std::nullopt},
    {"UnsetWithUserBus", std::nullopt, true, "{user bus}"},
    {"EmptyWithUserBus", "", true, "{user bus}"},
    {"Named", "unix:path=/run/bus,guid=0f;tcp:host=localhost,port=7", true,
     "unix:path=/run/bus,guid=0f;tcp:host=localhost,port=7"},
    {"AutolaunchAlone", "autolaunch:", false, std::nullopt},
    {"AutolaunchWithScope", "autolaunch:scope=*user", false, std::nullopt},
    {"AutolaunchAloneWithUserBus", "autolaunch:", true, "{user bus}"},
    {"AutolaunchAfterABus", "unix:path=/run/bus;autolaunch:", false, "unix:path=/run/bus"},
    {"AutolaunchBeforeABus", "autolaunch:;unix:abstract=/tmp/dbus-x", false, "unix:abstract=/tmp/dbus-x"},
    {"AutolaunchBetweenBuses", "unix:path=/a;autolaunch:scope=x;unix:path=/b", false, "unix:path=/a;unix:path=/b"},
};

class SessionBusAddress : public ::testing::TestWithParam<AddressCase> {};

// The process and the programs it starts are left with the bus the desktop names, or with an address that names
// no bus: never one a bus library answers by starting a bus, as it does for "autolaunch:" or for no address with a
// display.
TEST_P(SessionBusAddress, KeepsOnlyWhatNamesARunningBus) {
  const auto& row = GetParam();
  TempDir runtime;
  const std::string user_bus = (runtime.path() / "bus").string();
  if (row.user_bus) leave_socket(user_bus);
  const ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  const ScopedEnv display("DISPLAY", ":97");
  const ScopedEnv given("DBUS_SESSION_BUS_ADDRESS", row.given);
  std::optional<std::string> kept = row.kept;
  if (kept == "{user bus}") kept = "unix:path=" + user_bus;

  EXPECT_EQ(session_bus_address(), kept);
  settle_session_bus_address();
  const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(std::string(now).find("autolaunch"), std::string::npos) << now;
  if (kept) {
    EXPECT_EQ(std::string(now), *kept);
  }
  // Settled again, for a second look or in a program this one started, the address says the same.
  EXPECT_EQ(session_bus_address(), kept);
  EXPECT_EQ(session_bus_named(), kept.has_value());
}

// While the desktop's bus is waited for, the libraries are pointed at no bus (so that none waits on it), the
// process's own callers still at the desktop's; once it answered, the libraries find it again.
TEST(SessionBusAddress, WaitingPointsTheLibrariesAtNoBusUntilItAnswers) {
  const std::string desktop = "unix:path=/run/user/1000/bus";
  const ScopedEnv given("DBUS_SESSION_BUS_ADDRESS", desktop);
  settle_session_bus_address();
  wait_for_session_bus();
  EXPECT_TRUE(waiting_for_session_bus());
  EXPECT_EQ(session_bus_address(), desktop);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  EXPECT_EQ(bus, nullptr);
  g_clear_error(&error);
  stop_waiting_for_session_bus();
  EXPECT_FALSE(waiting_for_session_bus());
  EXPECT_EQ(std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")), desktop);
  EXPECT_EQ(session_bus_address(), desktop);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SessionBusAddress, ::testing::ValuesIn(kAddresses),
                         [](const ::testing::TestParamInfo<AddressCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace voro::platform::linux_adapter
