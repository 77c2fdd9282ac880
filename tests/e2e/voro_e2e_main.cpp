// voro-e2e: the program exactly as shipped, plus the control socket the end-to-end scenario drives it through
// (VORO_E2E_CONTROL names the socket). Built only with the tests; never installed.

#include <cstdlib>

#include "base/log.h"
#include "base/write_signals.h"
#include "e2e/control_socket.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  voro::treat_write_signals_as_errors();
  const char* socket_path = std::getenv("VORO_E2E_CONTROL");
  return voro::shell::run(argc, argv, [socket_path](voro::platform::linux_adapter::GtkDesktopShell& shell) {
    if (socket_path == nullptr || *socket_path == '\0') return;
    if (auto served = voro::e2e::serve_control_socket(shell, socket_path); !served) {
      voro::log::error("voro_e2e", "the control socket is not served", {{"error", served.error()}});
    }
  });
}
