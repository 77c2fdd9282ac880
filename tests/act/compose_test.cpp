#include "act/compose.h"

#include <gtest/gtest.h>

#include "act/act_fixture.h"
#include "protocol/json/record.h"
#include "support/contract_case.h"

namespace voro::act {
namespace {

using testing::ActFixture;
using testing::plan_of;

TEST(Compose, StoresTheEmptyDraftAndShowsItsPreview) {
  ActFixture f;
  const auto first = open_compose_email_for_origin(f.act, f.state_setter(), PendingOrigin::kInboxCompose);
  ASSERT_TRUE(first);
  EXPECT_EQ(nlohmann::json::parse(protocol::json::to_text(*first)),
            voro::testing::contract_case("commands/voro_inbox_compose_email.json", "compose").at("result"));
  ASSERT_TRUE(open_compose_email_for_origin(f.act, f.state_setter(), PendingOrigin::kRequest));
  EXPECT_EQ(f.states, (std::vector{VoroState::Confirm, VoroState::Confirm}));

  const TakenAct taken = f.act.take_pending();
  ASSERT_TRUE(taken.pending);
  EXPECT_EQ(taken.pending->origin, PendingOrigin::kRequest);  // the second compose replaced the first
  EXPECT_EQ(taken.pending->summary, kComposeSummary);
  EXPECT_TRUE(taken.pending->plan.steps[0].params.at("confirmation_id").get<std::string>().starts_with("confirm:"));

  f.state_fails = true;
  EXPECT_EQ(open_compose_email_for_origin(f.act, f.state_setter(), PendingOrigin::kRequest).error(),
            "notch window is gone");
  EXPECT_TRUE(f.act.take_pending().pending);  // the action stays stored
}

TEST(Cancel, DropsThePendingActionAndRecordsWhatMayBeRecorded) {
  struct Case {
    const char* name;
    std::optional<protocol::ActionPlan> pending;
    bool broken_log;
    const char* error;  // null: answers null
    std::optional<const char*> logged;  // the one audit line's result, none when nothing is written
  };
  const Case cases[] = {
      {"nothing pending", std::nullopt, false, nullptr, std::nullopt},
      {"remote, no confirmation needed", plan_of({"composio_gmail_send"}, false), false, nullptr, "cancelled"},
      {"local, no confirmation needed", plan_of({"wait"}, false), false, nullptr, "cancelled"},
      {"remote, needs confirmation", plan_of({"composio_gmail_send"}, true), false, nullptr, std::nullopt},
      {"local, needs confirmation", plan_of({"wait"}, true), false, nullptr, std::nullopt},
      {"audit write fails", plan_of({"composio_gmail_send"}, false), true, "audit: io: ", std::nullopt},
  };
  for (const Case& c : cases) {
    ActFixture f;
    if (c.pending) {
      ASSERT_TRUE(f.act.store_pending_if_current(0, *c.pending, "Mail Dana", PendingOrigin::kRequest));
    }
    if (c.broken_log) f.break_audit_log();
    const auto cancelled = cancel_pending_act(f.act, f.state_setter());
    if (c.error) {
      ASSERT_FALSE(cancelled) << c.name;
      EXPECT_TRUE(cancelled.error().starts_with(c.error)) << c.name << ": " << cancelled.error();
      EXPECT_TRUE(f.states.empty()) << c.name;
    } else {
      EXPECT_TRUE(cancelled) << c.name;
      EXPECT_EQ(f.states, std::vector{VoroState::Capturing}) << c.name;
    }
    EXPECT_FALSE(f.act.take_pending().pending) << c.name;
    EXPECT_TRUE(f.ran.empty()) << c.name;
    if (c.broken_log) continue;
    const auto lines = f.audit_lines();
    ASSERT_EQ(lines.size(), c.logged ? 1u : 0u) << c.name;
    if (c.logged) {
      EXPECT_EQ(lines[0].at("result"), *c.logged);
      EXPECT_EQ(lines[0].at("confirmed"), false);
    }
  }
}

}  // namespace
}  // namespace voro::act
