// The program's session as it starts and signs out, with the real keychain of the session bus at hand, driven line
// by line for the fault table's sign-out rows. It makes the bus connection and runs the default main loop on its
// main thread, as the program does, keeps an owed sign-out in the data folder ($XDG_DATA_HOME), reads the stored
// session at start and prints "started: signed in" or "started: signed out". Then, for each line it reads:
//   "sign out"  signs out and prints "signed out: <null or the error text>";
//   "clients"   builds two service clients and, beside them, runs an unrelated task on the runtime, printing
//               "client: <ok or the error text>" for each and "unrelated: ran" as each ends.
// SIGTERM or SIGINT lets go of the keychain and stops the runtime as the program does, and it exits 0.
//   session_restart_probe

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/app_paths.h"
#include "client/session_sign_out_owed.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "platform/linux/secret_service_keychain.h"
#include "platform/linux/session_connection.h"
#include "session/session_renewal.h"
#include "sign_in/sign_out.h"

namespace {

std::mutex said;

void say(const std::string& line) {
  const std::lock_guard lock(said);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  using namespace voro;
  platform::linux_adapter::session_connection().connection();
  client::install_keychain(
      std::make_shared<platform::linux_adapter::SecretServiceKeychain>([] { client::keychain_may_answer_again(); }));
  client::keep_owed_sign_out_in(app_support_path(client::kSignOutOwedFileName));
  client::load_stored_session_in_background();
  std::optional<net::Runtime> runtime(std::in_place);
  ipc::App app;
  say(std::string("started: ") + (client::load_session_token() ? "signed in" : "signed out"));

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const auto quit = [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  // Left running at exit: it waits on standard input, which the test holds.
  std::thread([&runtime, &app] {
    for (std::string line; std::getline(std::cin, line);) {
      if (line == "sign out") {
        runtime->spawn([&runtime, &app]() -> net::Task<void> {
          const auto answer = co_await client::sign_out(*runtime, app);
          say("signed out: " + (answer ? std::string("null") : answer.error()));
        });
      } else if (line == "clients") {
        for (int client = 0; client < 2; ++client) {
          runtime->spawn([&runtime]() -> net::Task<void> {
            const auto built = co_await client::voro_client_with_session(*runtime);
            say("client: " + (built ? std::string("ok") : built.error()));
          });
        }
        runtime->post([] { say("unrelated: ran"); });
      }
    }
  }).detach();
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  client::abandon_keychain_calls();
  runtime.reset();
  return 0;
}
