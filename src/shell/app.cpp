#include "shell/app.h"

#include <cstdio>

#include <fmt/format.h>

#include "base/log.h"
#include "crm/pending_targets.h"
#include "platform/headless_shell.h"

namespace voro::shell {
namespace {

constexpr std::string_view kTarget = "voro_desktop_lib::core";

}  // namespace

void register_initial_states(StateRegistry& states) {
  states.emplace<crm::PendingAppSection>();
  states.emplace<crm::PendingReview>();
  states.emplace<crm::PendingReviewQueueFilter>();
  states.emplace<crm::PendingContact>();
}

Result<void, std::string> setup(App& app) {
  register_initial_states(app.states);
  return {};
}

int run_app(const SetupHook& hook, const EventLoop& loop) {
  App app;
  if (auto built = hook(app); !built) {
    std::fputs(fmt::format("error while building Voro: {}\n", built.error()).c_str(), stderr);
    return kBuildFailureExitStatus;
  }
  loop(app);
  return 0;
}

int run() {
  log::init();
  // Termination signals are routed to the loop before any other thread starts, so every thread inherits the mask.
  platform::HeadlessShell shell;
  log::info(kTarget, "starting Voro");
  return run_app(setup, [&shell](App&) {
    shell.run_until_terminated();
    log::info(kTarget, "Voro stopped");
  });
}

}  // namespace voro::shell
