#pragma once
// A private accessibility bus for tests, inside a DesktopSession: a bus daemon with the accessibility bus's own
// configuration on a socket in a temporary folder, and the registry on it. AT_SPI_BUS_ADDRESS points at it
// meanwhile, and programs the test starts join it (NO_AT_BRIDGE is lifted). stop() and start() end it and bring
// it back at the same address, as a bus that restarts.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/desktop_session.h"
#include "support/sound_server_daemon.h"
#include "support/temp_dir.h"

namespace voro::testing {

class AccessibilityBus {
 public:
  static constexpr const char* kConfig = "/usr/share/defaults/at-spi2/accessibility.conf";
  static constexpr const char* kRegistry = "/usr/libexec/at-spi2-registryd";

  static bool available() { return ::access(kConfig, R_OK) == 0 && ::access(kRegistry, X_OK) == 0; }

  AccessibilityBus() { started_ = start(); }
  ~AccessibilityBus() { stop(); }
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  bool started() const { return started_; }
  const std::string& address() const { return address_; }
  pid_t bus_pid() const { return bus_; }

  // Starts the bus and its registry; true once the registry owns its name.
  bool start() {
    const auto printed = DesktopSession::start(
        {"/usr/bin/dbus-daemon", std::string("--config-file=") + kConfig, "--nofork", "--address=" + address_,
         "--print-address={fd}"},
        bus_);
    if (!printed) return false;
    registry_ = std::make_unique<ChildProcess>(std::vector<std::string>{kRegistry});
    return eventually([&] { return registry_named(); });
  }

  void stop() {
    registry_.reset();
    DesktopSession::stop(bus_);
    bus_ = 0;
  }

 private:
  bool registry_named() const {
    return ChildProcess({"/usr/bin/gdbus", "call", "--address", address_, "--dest", "org.freedesktop.DBus",
                         "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetNameOwner",
                         "org.a11y.atspi.Registry"})
        .succeeded();
  }

  TempDir dir_;
  std::string address_ = "unix:path=" + (dir_.path() / "bus").string();
  ScopedEnv bus_address_{"AT_SPI_BUS_ADDRESS", address_};
  ScopedEnv bridge_{"NO_AT_BRIDGE", std::nullopt};
  pid_t bus_ = 0;
  std::unique_ptr<ChildProcess> registry_;
  bool started_ = false;
};

}  // namespace voro::testing
