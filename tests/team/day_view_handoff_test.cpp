#include "team/day_view_handoff.h"

#include <gtest/gtest.h>

#include "net/runtime.h"
#include "protocol/json/record.h"
#include "support/command_probe.h"
#include "support/manual_spawner.h"
#include "team/onboarding_bindings.h"
#include "team/onboarding_commands.h"
#include "team/onboarding_fixture.h"

namespace voro::team {
namespace {

using protocol::precall::PrecallDossierResponse;

PrecallDossierResponse dossier_for(std::string meeting_id) {
  PrecallDossierResponse dossier;
  dossier.meeting.id = std::move(meeting_id);
  dossier.meeting.title = "Intro";
  dossier.objective = "Agree on a pilot";
  return dossier;
}

class DayViewHandoffTest : public OnboardingFixture {
 protected:
  // Finishes onboarding for the membership in memory and answers its hand-off's id.
  std::string finish() {
    EXPECT_TRUE(set_onboarding_step(app, onboarding(), clock, 5, true, false));
    const auto pending = onboarding_handoff_peek(onboarding());
    EXPECT_TRUE(pending && pending.value());
    return pending && pending.value() ? pending.value()->id : "";
  }
  Result<void, std::string> publish(std::string_view id, PrecallDossierResponse dossier = dossier_for("ev-1")) {
    return onboarding_handoff_publish_snapshot(app, onboarding(), snapshots(), id, std::move(dossier));
  }
  std::string snapshot_peek(std::string_view id) {
    const auto answer = onboarding_handoff_snapshot_peek(onboarding(), snapshots(), id);
    if (!answer) return "error: " + answer.error();
    return answer.value() ? answer.value()->objective.value_or("?") : "null";
  }
  Result<void, std::string> ack(std::string_view id) { return onboarding_handoff_ack(onboarding(), snapshots(), id); }
  static std::string text(const Result<void, std::string>& result) { return result ? "ok" : result.error(); }
  bool holds_snapshot() {
    return snapshots().with_snapshot([](const auto& held) { return held.has_value(); });
  }

  ManualClock clock;
};

TEST_F(DayViewHandoffTest, WithoutAMembershipInMemoryEveryCommandAsksForASignIn) {
  register_state();
  sign_in_keychain_only();
  const auto peek = onboarding_handoff_peek(onboarding());
  EXPECT_EQ(peek ? "answered" : peek.error(), kSignInBeforeOpeningDayViewText);
  EXPECT_EQ(snapshot_peek("h"), "error: " + std::string(kSignInBeforeOpeningDayViewText));
  EXPECT_EQ(text(publish("h")), kSignInBeforeOpeningDayViewText);
  EXPECT_EQ(text(ack("h")), kSignInBeforeDismissingDayViewText);
  EXPECT_EQ(file_text(), "(no file)");
}

TEST_F(DayViewHandoffTest, PublishRefusesBlankForeignAndMissingHandOffs) {
  register_state();
  sign_in_memory();
  EXPECT_EQ(text(publish("h")), kNoHandoffPendingText);
  const std::string id = finish();
  const std::string saved = file_text();
  const auto sent = events().size();
  EXPECT_EQ(text(publish(" \t ")), kMissingHandoffIdText);
  EXPECT_EQ(text(publish("another")), kForeignHandoffText);
  EXPECT_EQ(file_text(), saved);
  EXPECT_EQ(events().size(), sent);
  EXPECT_FALSE(holds_snapshot());
  EXPECT_EQ(snapshot_peek(id), "null");
}

TEST_F(DayViewHandoffTest, PublishTakesTheTrimmedMeetingAsTheEventSavesHoldsAndAnnounces) {
  register_state();
  sign_in_memory();
  const std::string id = finish();

  // A blank meeting id leaves the event out.
  ASSERT_TRUE(publish(" " + id + " ", dossier_for("  ")));
  EXPECT_EQ(pending_handoff_for(state(), test_key())->event_id, std::nullopt);

  ASSERT_TRUE(publish(id, dossier_for(" ev-1 ")));
  const OnboardingHandoff handoff = *pending_handoff_for(state(), test_key());
  EXPECT_EQ(handoff.event_id, "ev-1");
  EXPECT_EQ(load_onboarding_state(file), state());
  EXPECT_EQ(events().back(), std::string(kOnboardingHandoffPendingEvent) + " " + protocol::json::to_text(handoff));
  EXPECT_NE(events().back().find(R"("eventId":"ev-1")"), std::string::npos);

  EXPECT_EQ(snapshot_peek("  " + id), "Agree on a pilot");
  EXPECT_EQ(snapshot_peek("another"), "null");
}

TEST_F(DayViewHandoffTest, ADossierIsReadOnlyByTheMembershipThatPublishedIt) {
  register_state();
  sign_in_memory("team-a");
  const std::string first = finish();
  sign_in_memory("team-b");
  const std::string second = finish();
  ASSERT_NE(first, second);
  ASSERT_TRUE(publish(second));

  sign_in_memory("team-a");
  EXPECT_EQ(snapshot_peek(first), "null");
  EXPECT_EQ(snapshot_peek(second), "null");
  sign_in_memory("team-b");
  EXPECT_EQ(snapshot_peek(second), "Agree on a pilot");
}

TEST_F(DayViewHandoffTest, AcknowledgingMovesTheHandOffToSeenOnceAndAcceptsARepeat) {
  register_state();
  sign_in_memory();
  EXPECT_EQ(onboarding_handoff_peek(onboarding()).value(), std::nullopt);
  EXPECT_EQ(text(ack("h")), kForeignHandoffText) << "nothing pending and nothing seen";
  const std::string id = finish();
  ASSERT_TRUE(publish(id));

  EXPECT_EQ(text(ack("another")), kForeignHandoffText);
  EXPECT_TRUE(holds_snapshot());
  EXPECT_EQ(text(ack(" " + id + " ")), "ok");
  EXPECT_FALSE(holds_snapshot());
  EXPECT_EQ(onboarding_handoff_peek(onboarding()).value(), std::nullopt);
  EXPECT_EQ(load_onboarding_state(file).seen_notch_handoffs.at(test_key()), id);
  EXPECT_TRUE(load_onboarding_state(file).pending_notch_handoffs.empty());

  std::filesystem::remove(file);
  EXPECT_EQ(text(ack(id)), "ok");
  EXPECT_EQ(load_onboarding_state(file), state()) << "a repeat saves again";
  EXPECT_EQ(text(ack("another")), kForeignHandoffText);
}

TEST_F(DayViewHandoffTest, AFailedSaveNeitherHoldsNorDropsTheDossier) {
  ASSERT_TRUE(write_file_atomically(dir.path() / "blocker", "x"));
  file = dir.path() / "blocker" / "onboarding.json";
  register_state();
  sign_in_memory();
  onboarding().with_state([&](OnboardingState& s) { s.pending_notch_handoffs[test_key()] = {"h", 1, {}, false}; });

  EXPECT_NE(text(publish("h", dossier_for("ev-1"))), "ok");
  EXPECT_FALSE(holds_snapshot());
  EXPECT_EQ(pending_handoff_for(state(), test_key())->event_id, "ev-1") << "the change stays in memory";
  EXPECT_TRUE(events().empty());

  snapshots().with_snapshot([&](auto& held) { held = OnboardingHandoffSnapshot{test_key(), "h", {}}; });
  EXPECT_NE(text(ack("h")), "ok");
  EXPECT_TRUE(holds_snapshot());
  EXPECT_EQ(state().seen_notch_handoffs.at(test_key()), "h");
}

TEST_F(DayViewHandoffTest, TheBridgeReadsTheDossierAsTheWebInterfaceSendsIt) {
  register_state();
  sign_in_memory();
  const std::string id = finish();
  net::Runtime runtime;
  testing::ManualSpawner spawner;
  ipc::Dispatcher commands(app, spawner);
  register_onboarding_commands(commands, runtime, clock);
  const auto call = [&](std::string name, nlohmann::json args) {
    std::string answer;
    commands.dispatch({std::move(name), std::move(args), {"onboarding"},
                       [&](ipc::Answer given) { answer = testing::answer_text(given); }});
    return answer;
  };
  const nlohmann::json dossier = {
      {"meeting", {{"id", " ev-9 "}, {"title", "Intro"}, {"startMs", 1}, {"endMs", 2}}},
      {"anchorKind", "upcomingMeeting"},
  };
  EXPECT_EQ(call("onboarding_handoff_publish_snapshot", {{"handoffId", id}, {"dossier", {{"meeting", nullptr}}}})
                .rfind("error: \"invalid args `dossier`", 0),
            0u);
  EXPECT_EQ(call("onboarding_handoff_publish_snapshot", {{"handoffId", id}, {"dossier", dossier}}), "null");
  EXPECT_EQ(call("onboarding_handoff_snapshot_peek", {{"handoffId", id}}),
            R"({"meeting":{"id":" ev-9 ","title":"Intro","startMs":1,"endMs":2,"attendees":[]},"people":[],)"
            R"("degradedReasons":[],"anchorKind":"upcomingMeeting"})");
  EXPECT_EQ(call("onboarding_handoff_ack", {{"handoffId", id}}), "null");
  EXPECT_EQ(call("onboarding_handoff_peek", nlohmann::json::object()), "null");
}

}  // namespace
}  // namespace voro::team
