#include "act/act_handle.h"

#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "act/act_fixture.h"

namespace voro::act {
namespace {

using nlohmann::json;
using testing::ActFixture;
using testing::plan_of;

TEST(ActHandle, StoresWithConfirmationIdsOnlyWhileTheGenerationHolds) {
  ActFixture f;
  protocol::ActionPlan plan = plan_of({"composio_gmail_send", "composio_gmail_reply", "composio_calendar_create_event",
                                       "composio_drive_move_file", "composio_drive_attach_to_gmail"});
  plan.steps[1].params["confirmation_id"] = "  ";
  plan.steps[2].params["confirmation_id"] = "confirm:kept";
  plan.steps[4].params = json::array();
  ASSERT_TRUE(f.act.store_pending_if_current(f.act.generation(), plan, "Send it", PendingOrigin::kRequest));

  TakenAct taken = f.act.take_pending();
  ASSERT_TRUE(taken.pending);
  const auto& steps = taken.pending->plan.steps;
  const std::regex fresh("confirm:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(steps[0].params.at("confirmation_id").get<std::string>(), fresh));
  EXPECT_TRUE(std::regex_match(steps[1].params.at("confirmation_id").get<std::string>(), fresh));
  EXPECT_NE(steps[0].params.at("confirmation_id"), steps[1].params.at("confirmation_id"));
  EXPECT_EQ(steps[2].params.at("confirmation_id"), "confirm:kept");
  EXPECT_FALSE(steps[3].params.contains("confirmation_id"));
  EXPECT_EQ(steps[4].params, json::array());
  EXPECT_FALSE(f.act.take_pending().pending);

  const std::uint64_t before = f.act.generation();
  ASSERT_TRUE(f.act.store_pending_if_current(before, plan_of({"wait"}), "first", PendingOrigin::kRequest));
  f.act.clear_pending();
  EXPECT_FALSE(f.act.store_pending_if_current(before, plan_of({"wait"}), "late", PendingOrigin::kRequest));
  EXPECT_FALSE(f.act.take_pending().pending);
}

TEST(ActHandle, RestoresOnlyIntoAnEmptyStoreOfTheSameGeneration) {
  ActFixture f;
  const auto store = [&](const char* summary) {
    return f.act.store_pending_if_current(f.act.generation(), plan_of({"wait"}), summary, PendingOrigin::kRequest);
  };
  ASSERT_TRUE(store("first"));
  ASSERT_TRUE(store("second"));  // replaces the first
  TakenAct taken = f.act.take_pending();
  EXPECT_EQ(taken.pending->summary, "second");

  ASSERT_TRUE(store("newer"));
  EXPECT_FALSE(f.act.restore_pending_if_current(taken.generation, *taken.pending));
  EXPECT_EQ(f.act.take_pending().pending->summary, "newer");

  f.act.clear_pending();
  EXPECT_FALSE(f.act.restore_pending_if_current(taken.generation, *taken.pending));
  EXPECT_FALSE(f.act.take_pending().pending);

  TakenAct again{f.act.generation(), taken.pending};
  EXPECT_TRUE(f.act.restore_pending_if_current(again.generation, *again.pending));
  EXPECT_EQ(f.act.take_pending().pending->summary, "second");
}

TEST(ActHandle, AClearAfterASnapshotAlwaysBeatsTheStoreCarryingIt) {
  ActFixture f;
  for (int round = 0; round < 200; ++round) {
    const std::uint64_t snapshot = f.act.generation();
    std::thread clearer([&] { f.act.clear_pending(); });
    const bool stored = f.act.store_pending_if_current(snapshot, plan_of({"wait"}), "s", PendingOrigin::kRequest);
    clearer.join();
    // Whichever ran first, nothing prepared before the clear may be left pending afterwards.
    EXPECT_FALSE(f.act.take_pending().pending) << "round " << round << (stored ? " (stored first)" : "");
  }
}

}  // namespace
}  // namespace voro::act
