#include "calls/call_detector.h"

#include <gtest/gtest.h>

#include "calls/call_commands.h"
#include "calls/recording_event_sink.h"
#include "platform/fake/fake_call_evidence.h"

namespace voro::calls {
namespace {

using platform::ProcessMicInput;
using testing::RecordingEventSink;

const ProcessMicInput kZoomClient{"us.zoom.xos", 100, true, true};
const ProcessMicInput kChrome{"com.google.chrome", 200, true, true};
const ProcessMicInput kUnknownRecorder{"org.example.recorder", 300, true, false};

class DetectorTest : public ::testing::Test {
 protected:
  ManualClock clock;
  RecordingEventSink events;
  SharedCallState calls;
  MicOwnerFlag mic_owner;
  DetectorWake wake{clock};
  platform::fake::FakeCallEvidence evidence;
  CallDetector detector{events, calls, mic_owner, wake, evidence, clock};

  // Polls on the fast cadence.
  void poll(int count = 1) {
    for (int i = 0; i < count; ++i) {
      detector.poll_once();
      clock.advance(std::chrono::milliseconds(200));
    }
  }
  std::size_t starts() const { return events.named(kCallStartedEvent).size(); }
  std::size_t ends() const { return events.named(kCallEndedEvent).size(); }
  std::optional<CallPlatform> platform() { return get_call_state(calls); }
  CallState state() {
    std::lock_guard lock(calls.mutex);
    return calls.state;
  }
  void set_owner(std::string_view owner) { set_mic_owner(mic_owner, owner); }
};

TEST_F(DetectorTest, AScriptedCallStartsAndEndsOnceWithMatchingIds) {
  evidence.clients = {kZoomClient};
  poll(3);
  EXPECT_EQ(starts(), 0U);
  poll(1);
  ASSERT_EQ(starts(), 1U);
  const auto started = events.named(kCallStartedEvent)[0].payload;
  EXPECT_EQ(started["platform"], "zoom");
  EXPECT_TRUE(started["meeting_url"].is_null());
  EXPECT_TRUE(started["window_title"].is_null());
  EXPECT_EQ(started["manual"], false);

  poll(50);  // the call goes on
  evidence.clients.clear();
  poll(3 + 19);  // three keep-alive polls, then misses
  EXPECT_EQ(ends(), 0U);
  EXPECT_EQ(platform(), CallPlatform::Zoom);
  poll(1);
  ASSERT_EQ(ends(), 1U);
  EXPECT_EQ(events.named(kCallEndedEvent)[0].payload["detector_session_id"], started["detector_session_id"]);
  poll(100);
  EXPECT_EQ(starts(), 1U);
  EXPECT_EQ(ends(), 1U);
}

TEST_F(DetectorTest, AMissBeforeTheStartResetsTheCount) {
  evidence.clients = {kZoomClient};
  poll(3);
  evidence.clients.clear();
  poll(1);
  EXPECT_EQ(state().pending_start_polls, 0);
  evidence.clients = {kZoomClient};
  poll(3);
  EXPECT_EQ(starts(), 0U);
  poll(1);
  EXPECT_EQ(starts(), 1U);
}

TEST_F(DetectorTest, WithoutTheProcessListTheRunningMicStartsAnOtherCallUnlessDictationRuns) {
  evidence.api_available = false;
  evidence.device_running = true;
  evidence.running_processes = {"wispr"};
  poll(20);
  EXPECT_EQ(starts(), 0U);

  evidence.running_processes.clear();
  poll(9);
  EXPECT_EQ(starts(), 0U);
  poll(1);
  ASSERT_EQ(starts(), 1U);
  EXPECT_EQ(platform(), CallPlatform::Other);
}

TEST_F(DetectorTest, TheAssistantOwningTheMicStartsNothingButARunningCallStillEnds) {
  set_owner("assistant");
  evidence.clients = {kZoomClient};
  poll(30);
  EXPECT_EQ(starts(), 0U);

  set_owner("none");
  poll(4);
  ASSERT_EQ(platform(), CallPlatform::Zoom);
  set_owner("assistant");
  evidence.clients.clear();
  poll(19);
  EXPECT_EQ(platform(), CallPlatform::Zoom);
  poll(1);
  EXPECT_EQ(platform(), std::nullopt);
  EXPECT_EQ(ends(), 1U);
}

TEST_F(DetectorTest, WhileTheCallOwnsTheMicOnlyMeetingSignalsStartOrKeepHostedCalls) {
  set_owner("call");
  evidence.clients = {kUnknownRecorder};  // the program's own call capture looks like any recorder
  poll(30);
  EXPECT_EQ(starts(), 0U);

  evidence.running_processes = {"CptHost"};
  poll(4);
  ASSERT_EQ(platform(), CallPlatform::Zoom);

  evidence.running_processes.clear();  // the microphone stays in use, the signal is gone
  poll(19);
  EXPECT_EQ(platform(), CallPlatform::Zoom);
  poll(1);
  EXPECT_EQ(platform(), std::nullopt);
}

TEST_F(DetectorTest, AMeetCallSurvivesThreeKeepAlivePollsThenTwentyMisses) {
  evidence.clients = {kChrome};
  evidence.frontmost_title = "Design review - Google Meet";
  poll(4);
  ASSERT_EQ(platform(), CallPlatform::Meet);
  poll(1);  // a poll inside the call grants the keep-alive credit

  evidence.clients.clear();
  poll(3);
  EXPECT_EQ(state().missed_polls, 0);
  EXPECT_EQ(state().sticky_polls, 0);
  poll(19);
  EXPECT_EQ(platform(), CallPlatform::Meet);
  poll(1);
  EXPECT_EQ(platform(), std::nullopt);
}

TEST_F(DetectorTest, ABrowserWithAnUnrelatedTitleIsAnOtherCall) {
  evidence.clients = {kChrome};
  evidence.frontmost_title = "Inbox (3) - Mail";
  poll(4);
  EXPECT_EQ(platform(), CallPlatform::Other);
}

TEST_F(DetectorTest, AfterAnEndTheSamePlatformWaitsForQuietPollsWhileAnotherStartsNormally) {
  evidence.clients = {kZoomClient};
  poll(4);
  ASSERT_TRUE(force_call_end(events, calls, clock));

  poll(60);  // 12 s of evidence right after the end
  EXPECT_EQ(starts(), 1U);
  EXPECT_EQ(state().suppress_platform, CallPlatform::Zoom);

  evidence.clients.clear();
  poll(3);
  EXPECT_EQ(state().suppress_platform, CallPlatform::Zoom);
  poll(1);
  EXPECT_EQ(state().suppress_platform, std::nullopt);
  evidence.clients = {kZoomClient};
  poll(4);
  EXPECT_EQ(starts(), 2U);
}

TEST_F(DetectorTest, AnotherPlatformStartsOnceTheHoldHasPassed) {
  evidence.clients = {kZoomClient};
  poll(4);
  ASSERT_TRUE(force_call_end(events, calls, clock));
  evidence.clients = {ProcessMicInput{"com.microsoft.teams2", 400, true, true}};
  poll(60);
  EXPECT_EQ(starts(), 1U);
  poll(4);
  EXPECT_EQ(starts(), 2U);
  EXPECT_EQ(platform(), CallPlatform::Teams);
}

TEST_F(DetectorTest, ManualAndDemoCallsAreLeftAloneWithoutProbing) {
  ASSERT_TRUE(manual_call_start_inner(events, calls, clock).ok());
  poll(100);
  EXPECT_EQ(platform(), CallPlatform::Other);
  EXPECT_TRUE(evidence.name_queries.empty());
  ASSERT_TRUE(force_call_end(events, calls, clock));

  ASSERT_TRUE(simulate_call_start(events, calls, clock).ok());
  poll(100);
  EXPECT_EQ(platform(), CallPlatform::Demo);
  EXPECT_TRUE(evidence.name_queries.empty());
}

// A call ends, the user starts one by hand within the hold, and the page declines to show it and ends it:
// detection goes on, and the next meeting is detected.
TEST_F(DetectorTest, AManualCallEndedRightAwayLeavesDetectionRunning) {
  evidence.clients = {kZoomClient};
  poll(4);
  evidence.clients.clear();
  poll(3 + 20);
  ASSERT_EQ(ends(), 1U);
  const auto manual = manual_call_start_inner(events, calls, clock);
  ASSERT_TRUE(manual.ok());
  EXPECT_TRUE(manual->manual);
  ASSERT_TRUE(force_call_end(events, calls, clock));
  evidence.clients = {ProcessMicInput{"com.microsoft.teams2", 400, true, true}};
  poll(60 + 4);
  EXPECT_EQ(starts(), 3U);
  EXPECT_EQ(platform(), CallPlatform::Teams);
}

TEST_F(DetectorTest, AHostThatReleasesTheMicEndsTheCallDespiteALingeringSignal) {
  evidence.clients = {kZoomClient};
  evidence.running_processes = {"aomhost"};
  poll(4);
  ASSERT_EQ(platform(), CallPlatform::Zoom);
  poll(1);
  EXPECT_TRUE(state().host_mic_seen);

  evidence.clients.clear();
  poll(19);
  EXPECT_EQ(state().quiet_polls, 19);
  evidence.clients = {kZoomClient};  // back before the release counts
  poll(1);
  EXPECT_EQ(state().quiet_polls, 0);

  evidence.clients.clear();
  poll(20 + 18);  // the twentieth quiet poll is the first miss
  EXPECT_EQ(platform(), CallPlatform::Zoom);
  EXPECT_EQ(state().missed_polls, 19);
  poll(1);
  EXPECT_EQ(platform(), std::nullopt);
  EXPECT_EQ(ends(), 1U);
}

TEST_F(DetectorTest, OnlyAnUnknownProgramThatRecordsAndPlaysIsAnOtherCall) {
  evidence.clients = {kUnknownRecorder};
  poll(20);
  EXPECT_EQ(platform(), std::nullopt);

  evidence.clients = {ProcessMicInput{"org.example.softphone", 500, true, true}};
  poll(4);
  EXPECT_EQ(platform(), CallPlatform::Other);
}

// The detection's thread polls at once and ends with the stop, so nothing of it outlives the application.
TEST(CallDetectionTest, AStopEndsTheThreadAfterItsPoll) {
  auto events = std::make_shared<RecordingEventSink>();
  auto evidence = std::make_shared<platform::fake::FakeCallEvidence>();
  const auto wake = std::make_shared<DetectorWake>();
  auto detection = start_call_detection(events, std::make_shared<SharedCallState>(),
                                        std::make_shared<MicOwnerFlag>(), wake, evidence);
  detection->stop();
  // Read only after the stop: the thread is gone, so the counts hold still.
  const int safari_queries = evidence->name_queries["Safari"];
  EXPECT_GE(safari_queries, 1) << "the first poll runs before any wait";
  wake->wake_hot("after the stop");
  detection->stop();
  EXPECT_EQ(evidence->name_queries["Safari"], safari_queries);
}

TEST_F(DetectorTest, ZoomMediaSocketsAreAMeetingSignal) {
  evidence.zoom_udp = true;
  poll(4);
  EXPECT_EQ(platform(), CallPlatform::Zoom);
}

}  // namespace
}  // namespace voro::calls
