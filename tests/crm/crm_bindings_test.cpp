#include "crm/crm_bindings.h"

#include <gtest/gtest.h>

#include "crm/pending_targets.h"
#include "support/command_probe.h"

namespace voro::crm {
namespace {

TEST(CrmBindings, EachTakeEmptiesOnlyItsOwnSlot) {
  testing::CommandProbe probe;
  net::Runtime runtime;
  register_crm_commands(probe.commands, runtime);
  EXPECT_EQ(probe.call("crm_take_pending_contact"),
            "error: \"state not managed for field `state` on command `crm_take_pending_contact`. The state must be "
            "registered with the application before this command is used.\"");
  probe.app.states.emplace<PendingAppSection>();
  probe.app.states.emplace<PendingReview>();
  probe.app.states.emplace<PendingReviewQueueFilter>();
  probe.app.states.emplace<PendingContact>();
  probe.app.states.get<PendingContact>()->set("contact-7");
  probe.app.states.get<PendingReview>()->set("call-3");

  EXPECT_EQ(probe.call("app_take_pending_section"), "null");
  EXPECT_EQ(probe.call("crm_take_pending_review_queue_filter"), "null");
  EXPECT_EQ(probe.call("crm_take_pending_contact"), "\"contact-7\"");
  EXPECT_EQ(probe.call("crm_take_pending_contact"), "null");
  EXPECT_EQ(probe.call("crm_clear_pending_review"), "null");
  EXPECT_EQ(probe.call("crm_take_pending_review"), "null");
}

}  // namespace
}  // namespace voro::crm
