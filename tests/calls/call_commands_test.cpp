#include "calls/call_commands.h"

#include <gtest/gtest.h>

#include "calls/recording_event_sink.h"

namespace voro::calls {
namespace {

using testing::RecordingEventSink;

class CallCommandsTest : public ::testing::Test {
 protected:
  ManualClock clock;
  RecordingEventSink events;
  SharedCallState calls;
};

TEST_F(CallCommandsTest, ManualCallIsReportedAndReannouncedWithTheSameSession) {
  EXPECT_EQ(get_call_state(calls), std::nullopt);
  EXPECT_EQ(get_detected_call_snapshot(calls), std::nullopt);

  const auto first = manual_call_start_inner(events, calls, clock);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->platform, CallPlatform::Other);
  EXPECT_TRUE(first->manual);
  EXPECT_EQ(first->meeting_url, std::nullopt);
  EXPECT_EQ(first->started_at_ms, 1'800'000'000'000);
  EXPECT_EQ(first->detector_session_id.size(), 36U);

  const auto second = manual_call_start_inner(events, calls, clock);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), first.value());
  EXPECT_EQ(get_call_state(calls), CallPlatform::Other);
  EXPECT_EQ(get_detected_call_snapshot(calls), first.value());

  const auto started = events.named(kCallStartedEvent);
  ASSERT_EQ(started.size(), 2U);
  EXPECT_EQ(started[0].text, R"({"platform":"other","meeting_url":null,"window_title":null,"detector_session_id":")" +
                                 first->detector_session_id + R"(","started_at_ms":1800000000000,"manual":true})");
}

TEST_F(CallCommandsTest, ManualStartReportsAFailedAnnouncementButKeepsTheCall) {
  events.failure = "window gone";
  const auto started = manual_call_start_inner(events, calls, clock);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "emit manual call start: window gone");
  EXPECT_EQ(get_call_state(calls), CallPlatform::Other);
}

TEST_F(CallCommandsTest, DemoCallsStartOnlyWhenIdleAndEndWithoutASessionId) {
  ASSERT_TRUE(manual_call_start_inner(events, calls, clock).ok());
  const auto refused = simulate_call_start(events, calls, clock);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "a call is already active");

  ASSERT_TRUE(force_call_end(events, calls, clock));
  ASSERT_TRUE(simulate_call_start(events, calls, clock).ok());
  EXPECT_EQ(get_call_state(calls), CallPlatform::Demo);
  const auto snapshot = get_detected_call_snapshot(calls);
  ASSERT_TRUE(snapshot);
  EXPECT_FALSE(snapshot->manual);

  ASSERT_TRUE(simulate_call_end(events, calls, clock).ok());
  EXPECT_EQ(events.emitted.back().name, kCallEndedEvent);
  EXPECT_EQ(events.emitted.back().payload, nlohmann::json::parse(R"({"detector_session_id":null})"));

  const auto again = simulate_call_end(events, calls, clock);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "no active call");
}

TEST_F(CallCommandsTest, ForcedEndAnnouncesTheEndedSessionAndArmsSuppression) {
  EXPECT_FALSE(force_call_end(events, calls, clock));
  EXPECT_TRUE(events.emitted.empty());

  const auto started = manual_call_start_inner(events, calls, clock);
  ASSERT_TRUE(started.ok());
  ASSERT_TRUE(force_call_end(events, calls, clock));
  EXPECT_EQ(events.emitted.back().payload["detector_session_id"], started->detector_session_id);

  {
    std::lock_guard lock(calls.mutex);
    EXPECT_EQ(calls.state.suppress_platform, CallPlatform::Other);
    EXPECT_EQ(calls.state.suppress_until, clock.now() + std::chrono::seconds(12));
    EXPECT_FALSE(calls.state.manual);
    EXPECT_EQ(calls.state.detector_session_id, std::nullopt);
  }

  ASSERT_TRUE(simulate_call_start(events, calls, clock).ok());
  std::lock_guard lock(calls.mutex);
  EXPECT_EQ(calls.state.suppress_platform, std::nullopt);
  EXPECT_EQ(calls.state.suppress_until, std::nullopt);
}

TEST(MicOwnerTest, OnlyTheExactOwnerNamesCount) {
  MicOwnerFlag flag;
  const std::pair<const char*, MicOwner> cases[] = {
      {"call", MicOwner::Call}, {"assistant", MicOwner::Assistant}, {"none", MicOwner::None},
      {"Call", MicOwner::None}, {"call ", MicOwner::None},          {"", MicOwner::None}};
  for (const auto& [owner, expected] : cases) {
    set_mic_owner(flag, "call");
    set_mic_owner(flag, owner);
    EXPECT_EQ(flag.load(), expected) << owner;
  }
}

}  // namespace
}  // namespace voro::calls
