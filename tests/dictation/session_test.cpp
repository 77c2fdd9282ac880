#include "dictation/session.h"

#include <gtest/gtest.h>

#include "base/uuid.h"

#include "dictation/delivery.h"
#include "dictation/dictation_commands.h"
#include "dictation/dictation_fixture.h"
#include "session/session_hooks.h"
#include "support/command_probe.h"
#include "support/contract_case.h"

namespace voro::dictation {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::kSlack;
using testing::slack_field;

class SessionTest : public testing::DictationDesk {};

TEST_F(SessionTest, BeginningTwiceAnswersTheSameSession) {
  const DictationStart first = session.current_or_capture_target(ports);
  EXPECT_EQ(first.session_id.size(), 36U);
  EXPECT_TRUE(parse_uuid(first.session_id));
  EXPECT_FALSE(first.needs_accessibility);
  EXPECT_EQ(first.target.bundle_id, kSlack.bundle_id);
  EXPECT_FALSE(first.target.can_paste);  // the initial capture names the application only
  workspace.set_frontmost(testing::kMail);
  accessibility.set_trusted(false);
  const DictationStart second = session.current_or_capture_target(ports);
  EXPECT_EQ(second.session_id, first.session_id);
  EXPECT_EQ(second.target, first.target);
  EXPECT_TRUE(second.needs_accessibility);  // asked afresh
}

TEST_F(SessionTest, WithoutAccessibilityTheTargetIsTheApplicationAtOnce) {
  accessibility.set_trusted(false);
  hold_probes = true;
  const DictationStart start = session.current_or_capture_target(ports);
  EXPECT_TRUE(start.needs_accessibility);
  EXPECT_TRUE(held.empty());
  const auto before = clock.now();
  const auto target = voro_dictation_target(ports, session, start.session_id);
  ASSERT_TRUE(target);
  EXPECT_EQ(*target, start.target);
  EXPECT_FALSE(target->can_paste);
  EXPECT_EQ(clock.now(), before);
}

TEST_F(SessionTest, TheTargetWaitsForTheProbeAtMostOnePointTwoSeconds) {
  workspace.set_icon(kSlack.bundle_id, platform::AppIcon{platform::AppIcon::Kind::Png, "png"});
  hold_probes = true;
  const std::string id = begin();
  const auto before = clock.now();
  EXPECT_EQ(voro_dictation_target(ports, session, id), std::nullopt);
  EXPECT_EQ(clock.now() - before, kTargetWait);
  release_probes();
  const auto target = voro_dictation_target(ports, session, id);
  ASSERT_TRUE(target);
  EXPECT_TRUE(target->can_paste);
  EXPECT_EQ(target->focus_signature, focus_signature(slack_field()));
  // The probe never carries an icon: the one taken when the session began stands in.
  EXPECT_EQ(target->app_icon_data_url, "data:image/png;base64,cG5n");
}

// The shortcut's press takes the field's focus for a moment: a probe that finds no field reads again before it
// settles, and one that never finds a field still answers.
TEST_F(SessionTest, AProbeReadsAgainWhileTheFieldIsNotYetBack) {
  int reads = 0;
  int blank_reads = 2;
  focused.set_before_read([&] { focused.set(++reads > blank_reads ? std::optional(slack_field()) : std::nullopt); });
  auto target = voro_dictation_target(ports, session, begin());
  ASSERT_TRUE(target);
  EXPECT_EQ(target->focus_signature, focus_signature(slack_field()));
  EXPECT_EQ(reads, 3);

  session.purge_sensitive_state();
  blank_reads = 1000;
  const auto before = clock.now();
  target = voro_dictation_target(ports, session, begin());
  ASSERT_TRUE(target);
  EXPECT_TRUE(target->focus_signature.empty());
  EXPECT_FALSE(target->can_paste);
  EXPECT_LT(clock.now() - before, kTargetWait) << "the probe gave up within the target's wait";
}

TEST_F(SessionTest, AProbeThreadThatCannotStartLeavesTheApplicationAsTarget) {
  thread_refused = true;
  const std::string id = begin();
  const auto target = voro_dictation_target(ports, session, id);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->bundle_id, kSlack.bundle_id);
  EXPECT_FALSE(target->can_paste);
}

TEST_F(SessionTest, CancelEndsTheSessionOnceAndThenNothingWaits) {
  hold_probes = true;
  const std::string id = begin();
  EXPECT_TRUE(voro_dictation_cancel(session, id));
  EXPECT_FALSE(voro_dictation_cancel(session, id));
  const auto before = clock.now();
  EXPECT_EQ(voro_dictation_target(ports, session, id), std::nullopt);
  EXPECT_EQ(clock.now(), before);
  release_probes();  // publishes into a slot nobody reads
  EXPECT_NE(begin(), id);
}

TEST_F(SessionTest, PurgeForgetsTheSessionAndTheLastInlinePaste) {
  ASSERT_EQ(deliver_text(ports, session, begin(), "hi", false)->delivery, "inline");
  const std::string id = begin();
  session.purge_sensitive_state();
  EXPECT_FALSE(session.active(id));
  EXPECT_FALSE(session.recent_inline(clock));
  EXPECT_EQ(voro_dictation_previous_text(ports, session, id), std::nullopt);
  EXPECT_EQ(*voro_dictation_undo(ports, session, begin()), false);
}

// The commands as the web interface calls them, on a desk like voro-ipc's: nothing in front, no accessibility.
// Probes run on threads of their own here, so waits for them run on the real clock.
class DictationCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_dictation_session(probe.app.states);
    install_dictation_session_hooks(probe.app);
    capture = register_dictation_commands(probe.commands,
                                          {accessibility, workspace, focused, pasteboard, keys, clock, runtime});
  }
  std::string answer(const std::string& name, json args = json::object()) {
    return probe.call(name, std::move(args));
  }
  json call(const std::string& name, json args = json::object()) {
    return json::parse(probe.call(name, std::move(args)), nullptr, false);
  }

  platform::fake::FakeAccessibility accessibility;
  platform::fake::FakeWorkspace workspace;
  platform::fake::FakeFocusedElement focused;
  platform::fake::FakePasteboard pasteboard;
  platform::fake::FakeKeyStrokes keys;
  Clock& clock = system_clock();
  net::Runtime runtime;
  ::voro::testing::CommandProbe probe;
  std::function<void(ipc::App&)> capture;
};

TEST_F(DictationCommandsTest, BeginDeliverAndCancelOnAHeadlessDesk) {
  const auto first = nlohmann::ordered_json::parse(answer("voro_dictation_begin"));
  EXPECT_EQ(first["needsAccessibility"], true);
  EXPECT_EQ(first["target"].dump(), R"({"canPaste":false,"appName":"","bundleId":"","appKind":"generic"})");
  const json id = first["sessionId"].get<std::string>();
  EXPECT_EQ(call("voro_dictation_begin")["sessionId"], id);
  EXPECT_EQ(answer("voro_dictation_deliver", {{"sessionId", id}, {"text", " hi "}}),
            R"({"delivery":"clipboard","reason":"target_changed","appKind":"generic","pasteKey":"ctrl_v"})");
  EXPECT_EQ(pasteboard.text(), "hi");
  EXPECT_EQ(call("voro_dictation_cancel", {{"sessionId", id}}), false);
  EXPECT_EQ(answer("voro_dictation_target", {{"sessionId", id}}), "null");
  EXPECT_EQ(answer("voro_dictation_undo", {{"sessionId", id}}), "false");
  EXPECT_EQ(answer("voro_dictation_previous_text", {{"sessionId", std::string(1'000'000, 'x')}}), "null");
  EXPECT_EQ(answer("voro_dictation_replace_last", {{"sessionId", id}, {"text", "x"}}),
            R"(error: "The previous dictation is no longer available to correct")");
  EXPECT_EQ(answer("voro_dictation_deliver_picker_text", {{"sessionId", id}, {"text", "x"}}),
            R"(error: "That dictation session was cancelled")");
}

TEST_F(DictationCommandsTest, TheHoldToDictateHookAndSignOutShareTheSession) {
  capture(probe.app);
  const json id = call("voro_dictation_begin")["sessionId"];
  EXPECT_EQ(call("voro_dictation_cancel", {{"sessionId", id}}), true);
  capture(probe.app);
  const json next = call("voro_dictation_begin")["sessionId"];
  client::session_hooks(probe.app).purge_dictation(probe.app);
  EXPECT_EQ(call("voro_dictation_cancel", {{"sessionId", next}}), false);
}

TEST_F(DictationCommandsTest, ClearSensitiveStateAnswersItsContract) {
  const json expected = ::voro::testing::contract_case("commands/voro_dictation_clear_sensitive_state.json", "cleared");
  EXPECT_EQ(call("voro_dictation_clear_sensitive_state", expected["args"]), expected["result"]);
}

TEST_F(DictationCommandsTest, ContractAnswersOfAHeadlessDeskAndOfSlack) {
  accessibility.set_trusted(true);
  workspace.set_frontmost(kSlack);
  focused.set(slack_field());
  const json begun = ::voro::testing::contract_case("commands/voro_dictation_begin.json", "slack")["result"];
  json answer = call("voro_dictation_begin");
  EXPECT_EQ(answer["target"], begun["target"]);
  EXPECT_EQ(answer["needsAccessibility"], begun["needsAccessibility"]);
  const json id = answer["sessionId"];
  EXPECT_EQ(call("voro_dictation_target", {{"sessionId", id}}),
            ::voro::testing::contract_case("commands/voro_dictation_target.json", "slack")["result"]);
  EXPECT_EQ(call("voro_dictation_deliver", {{"sessionId", id}, {"text", "Send the deck to Dana."}}),
            ::voro::testing::contract_case("commands/voro_dictation_deliver.json", "pasted")["result"]);

  pasteboard.set_unlisted(true);
  const json refused = ::voro::testing::contract_case("commands/voro_dictation_deliver.json", "clipboard_not_saved");
  const json refused_args = {{"sessionId", call("voro_dictation_begin")["sessionId"]}, {"text", refused["args"]["text"]}};
  EXPECT_EQ(probe.call("voro_dictation_deliver", refused_args), "error: " + refused["error"].dump());
  pasteboard.set_unlisted(false);

  accessibility.set_trusted(false);
  answer = call("voro_dictation_begin");
  EXPECT_EQ(answer["needsAccessibility"], true);
  EXPECT_EQ(call("voro_dictation_deliver", {{"sessionId", answer["sessionId"]}, {"text", "Send the deck to Dana."}}),
            ::voro::testing::contract_case("commands/voro_dictation_deliver.json", "needs_accessibility")["result"]);
}

TEST_F(DictationCommandsTest, StepsThatWaitForTheProbeOrPasteAnswerFromTheBlockingPool) {
  accessibility.set_trusted(true);
  workspace.set_frontmost(kSlack);
  focused.set(slack_field());
  const json id = call("voro_dictation_begin")["sessionId"];
  const json with_id{{"sessionId", id}};
  const json with_text{{"sessionId", id}, {"text", "x"}};
  const std::pair<const char*, json> steps[] = {
      {"voro_dictation_target", with_id},
      {"voro_dictation_selected_text", with_id},
      {"voro_dictation_previous_text", with_id},
      {"voro_dictation_undo", with_id},
      {"voro_dictation_replace_last", with_text},
      {"voro_dictation_deliver_voice_note",
       {{"sessionId", id}, {"audioBase64", "AA=="}, {"contentType", "audio/wav"}, {"transcript", "t"}}},
      {"voro_dictation_deliver_picker_text", with_text},
      {"voro_dictation_deliver", with_text},
  };
  for (const auto& [name, args] : steps) {
    // The calling thread is the one that draws the pages: it gets no answer until the task has run.
    const auto answer = probe.send(name, args);
    EXPECT_FALSE(answer->has_value()) << name;
    probe.spawner.run();
    EXPECT_TRUE(answer->has_value()) << name;
  }
}

TEST_F(DictationCommandsTest, StateBeforeArgumentsAndArgumentsAsTexts) {
  ::voro::testing::CommandProbe bare;
  static_cast<void>(register_dictation_commands(bare.commands,
                                                {accessibility, workspace, focused, pasteboard, keys, clock, runtime}));
  EXPECT_NE(bare.call("voro_dictation_deliver", json{{"sessionId", 1}}).find("state not managed"), std::string::npos);
  EXPECT_NE(answer("voro_dictation_deliver", {{"sessionId", 1}, {"text", "x"}}).find("sessionId"),
            std::string::npos);
  EXPECT_NE(answer("voro_dictation_target", json::object()).find("sessionId"), std::string::npos);
}

}  // namespace
}  // namespace voro::dictation
