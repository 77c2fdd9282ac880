// A sign-out while the keyring never answers, ended as the program ends. It holds a session in memory, writes it
// to the Secret Service of the session bus (a write that hangs there), signs out, and waits for SIGTERM or SIGINT;
// then it lets go of the keychain, stops the runtime as the program does and exits 0. It prints "signing out" as
// the sign-out starts (the write queued before it) and "signed out: <null or the error text>" when it answered.
//   keyring_sign_out_probe

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "client/session_store.h"
#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "platform/headless_shell.h"
#include "platform/linux/secret_service_keychain.h"
#include "sign_in/sign_out.h"

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  using namespace voro;
  platform::HeadlessShell shell;
  client::install_keychain(std::make_shared<platform::linux_adapter::SecretServiceKeychain>());
  std::optional<net::Runtime> runtime(std::in_place);
  ipc::App app;

  client::remember_session_token("access-token");
  protocol::AuthTokenResponse record;
  record.access_token = "access-token";
  client::queue_session_write(
      client::session_clear_generation(), [record] { return client::SessionStore::persist_keychain(record); }, {});
  runtime->spawn([&]() -> net::Task<void> {
    say("signing out");
    const auto answer = co_await client::sign_out(*runtime, app);
    say("signed out: " + (answer ? std::string("null") : answer.error()));
  });

  shell.run_until_terminated();
  client::abandon_keychain_calls();
  runtime.reset();
  return 0;
}
