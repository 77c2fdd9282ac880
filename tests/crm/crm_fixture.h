#pragma once
// The CRM commands on a notch over the fake desktop: the real dispatcher, the six pending slots registered empty.

#include <string>

#include "crm/crm_bindings.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "notch/notch_fixture.h"
#include "crm/pending_targets.h"
#include "support/command_probe.h"
#include "support/manual_spawner.h"

namespace voro::crm {

class CrmTest : public notch::NotchTest {
 public:
  CrmTest() {
    app.states.emplace<PendingAppSection>();
    app.states.emplace<PendingReview>();
    app.states.emplace<PendingReviewQueueFilter>();
    app.states.emplace<PendingContact>();
    app.states.emplace<PendingCallPage>();
    app.states.emplace<PendingNotchRecords>();
    register_crm_commands(commands, runtime);
  }

  std::string call(std::string name, nlohmann::json body = nlohmann::json::object()) {
    std::string text = "unanswered";
    commands.dispatch(ipc::Invocation{std::move(name), std::move(body), ipc::CallingWindow{"notch"},
                                      [&text](ipc::Answer answer) { text = testing::answer_text(answer); }});
    spawner.run();
    return text;
  }

  net::Runtime runtime;
  testing::ManualSpawner spawner;
  ipc::Dispatcher commands{app, spawner};
};

}  // namespace voro::crm
