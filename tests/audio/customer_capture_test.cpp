#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/customer_capture.h"
#include "audio_test_support.h"
#include "platform/fake/fake_audio_capture.h"

namespace voro::audio {
namespace {

using namespace std::chrono_literals;
using platform::CaptureSourceKind;
using testing::ScriptedWait;

constexpr auto kSystem = CaptureSourceKind::SystemAudio;

class CustomerCaptureTest : public ::testing::Test {
 protected:
  CustomerCaptureTest() { fake_.set_format(kSystem, {48000, 2, platform::SampleEncoding::Float32, false}); }

  CustomerWorker make_worker() {
    auto stream = create_customer_stream(fake_, kScreenCaptureAudio, link_, std::nullopt);
    EXPECT_TRUE(stream.ok());
    return CustomerWorker(fake_, clock_, kScreenCaptureAudio, link_, std::nullopt, std::move(stream.value()));
  }
  // 500 ms of 48 kHz stereo: five lane frames.
  bool deliver_poll() {
    const std::vector<float> samples(48000, 0.25F);
    return fake_.deliver_interleaved(kSystem, samples, 2);
  }
  std::vector<HealthKind> kinds() const { return events_.kinds(); }
  // Called from each scripted wait: remembers the poll on which the worker declared the gap (the wait before
  // the current one).
  void note_gap_poll(const ScriptedWait& wait) {
    const auto seen = kinds();
    if (gap_poll_ == 0 && std::find(seen.begin(), seen.end(), HealthKind::CallbackGap) != seen.end()) {
      gap_poll_ = wait.waits.size() - 1;
    }
  }
  std::vector<std::chrono::milliseconds> waits_after_gap(const ScriptedWait& wait, std::size_t count) const {
    const auto first = wait.waits.begin() + static_cast<std::ptrdiff_t>(gap_poll_);
    return {first, first + static_cast<std::ptrdiff_t>(count)};
  }

  platform::fake::FakeAudioCapture fake_;
  ManualClock clock_;
  testing::RecordingFrameSink frames_;
  testing::RecordingEventSink events_;
  std::shared_ptr<CaptureLink> link_ =
      std::make_shared<CaptureLink>(CallStreamTarget{"call-1", 3, 7}, frames_, events_);
  std::size_t gap_poll_ = 0;
};

TEST_F(CustomerCaptureTest, ABackendThatNeverCallsBackNeverReportsAGap) {
  auto worker = make_worker();
  int polls = 0;
  ScriptedWait wait(clock_, [&](auto) { return ++polls > 200; });  // 100 s
  worker.run(wait);
  EXPECT_TRUE(kinds().empty());
  EXPECT_EQ(fake_.opens(kSystem), 1U);
  EXPECT_EQ(fake_.live_streams(kSystem), 0U);  // released on stop
}

TEST_F(CustomerCaptureTest, GapIsReportedOnceThenRecoveryBacksOffAndReportsRecovered) {
  auto worker = make_worker();
  fake_.fail_next_open(kSystem, "no display available for system audio capture");
  fake_.fail_next_open(kSystem, "no display available for system audio capture");
  int polls = 0;
  ScriptedWait wait(clock_, [&](auto) {
    ++polls;
    if (polls <= 2) deliver_poll();  // audio until t = 1 s, then the device stalls
    note_gap_poll(wait);
    if (fake_.opens(kSystem) == 2 && polls < 100) {
      polls = 100;  // the recreated stream runs: feed it once, then stop at the next poll
      return !deliver_poll();
    }
    return polls > 100;
  });
  worker.run(wait);

  EXPECT_EQ(kinds(), (std::vector{HealthKind::FirstPcm, HealthKind::CallbackGap, HealthKind::CallbackRecovered}));
  // The gap shows on the poll 8 s after the last callback (t = 9 s, the 18th poll).
  EXPECT_EQ(gap_poll_, 18U);
  EXPECT_EQ(waits_after_gap(wait, 3), (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms}));
  EXPECT_EQ(frames_.count(), 15U);
  EXPECT_EQ(fake_.live_streams(kSystem), 0U);
  for (const auto& event : events_.events) {
    EXPECT_EQ(event.backend, "screen_capture_kit");
    EXPECT_EQ(event.source, Lane::Customer);
    EXPECT_FALSE(event.device_id.has_value());
  }
}

TEST_F(CustomerCaptureTest, BackOffGrowsToFourSecondsAndAStopEndsItWithoutAnotherAttempt) {
  auto worker = make_worker();
  for (int i = 0; i < 10; ++i) fake_.fail_next_open(kSystem, "capture does not start");
  bool fed = false;
  ScriptedWait wait(clock_, [&](auto) {
    if (!fed) fed = deliver_poll();
    note_gap_poll(wait);
    return gap_poll_ != 0 && wait.waits.size() == gap_poll_ + 6;  // stop during the sixth back-off wait
  });
  worker.run(wait);
  EXPECT_EQ(wait.waits.size(), gap_poll_ + 6);
  EXPECT_EQ(waits_after_gap(wait, 6),
            (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms, 4000ms, 4000ms, 4000ms}));
  EXPECT_EQ(fake_.requests().size(), 1U + 5U);  // the first open and five failed attempts
  EXPECT_EQ(kinds(), (std::vector{HealthKind::FirstPcm, HealthKind::CallbackGap}));
}

// The sound server going away ends the stream: that is a gap at the next poll, not eight seconds of missing audio
// later, and the stream is opened again at once and then every 250 ms until the server is back.
TEST_F(CustomerCaptureTest, AnEndedStreamIsAGapAtOnceAndIsReopenedEveryQuarterSecond) {
  auto worker = make_worker();
  for (int i = 0; i < 3; ++i) fake_.fail_next_open(kSystem, "could not connect to the sound server");
  int polls = 0;
  ScriptedWait wait(clock_, [&](auto) {
    ++polls;
    if (polls == 1) deliver_poll();
    if (polls == 2) fake_.end_stream(kSystem);
    note_gap_poll(wait);
    if (fake_.opens(kSystem) == 2 && polls < 100) {
      polls = 100;
      return !deliver_poll();
    }
    return polls > 100;
  });
  worker.run(wait);

  EXPECT_EQ(kinds(), (std::vector{HealthKind::FirstPcm, HealthKind::CallbackGap, HealthKind::CallbackRecovered}));
  EXPECT_EQ(gap_poll_, 2U);  // on the poll after the stream ended
  EXPECT_EQ(waits_after_gap(wait, 4), (std::vector<std::chrono::milliseconds>{0ms, 250ms, 250ms, 250ms}));
  EXPECT_EQ(fake_.requests().size(), 1U + 3U + 1U);
  EXPECT_EQ(fake_.live_streams(kSystem), 0U);
}

TEST_F(CustomerCaptureTest, EmptyCallbacksArmTheWatchdogAndRecoveryOutranksTheFirstFrame) {
  auto worker = make_worker();
  int polls = 0;
  ScriptedWait wait(clock_, [&](auto) {
    ++polls;
    if (polls <= 4) fake_.deliver(kSystem, {});  // alive, but nothing to send
    if (fake_.opens(kSystem) == 2 && polls < 100) {
      polls = 100;
      deliver_poll();
    }
    return polls > 100;
  });
  worker.run(wait);
  EXPECT_EQ(kinds(), (std::vector{HealthKind::CallbackGap, HealthKind::CallbackRecovered}));
  EXPECT_TRUE(link_->health.first_pcm_sent.load());
}

TEST_F(CustomerCaptureTest, FramesAreWholeAndRefusedFramesChangeNoHealth) {
  auto stream = create_customer_stream(fake_, kScreenCaptureAudio, link_, std::nullopt);
  ASSERT_TRUE(stream.ok());
  fake_.deliver_interleaved(kSystem, std::vector<float>(1599 * 3 * 2, 0.1F), 2);
  EXPECT_EQ(frames_.count(), 0U);
  frames_.failure = "call stream closed";
  fake_.deliver_interleaved(kSystem, std::vector<float>(3 * 2, 0.1F), 2);
  EXPECT_EQ(frames_.count(), 0U);
  EXPECT_TRUE(kinds().empty());
  frames_.failure.clear();
  fake_.deliver_interleaved(kSystem, std::vector<float>(1600 * 3 * 2, 0.1F), 2);
  ASSERT_EQ(frames_.count(), 1U);
  EXPECT_EQ(frames_.frames[0].lane, Lane::Customer);
  EXPECT_EQ(frames_.frames[0].target, (CallStreamTarget{"call-1", 3, 7}));
  EXPECT_EQ(kinds(), (std::vector{HealthKind::FirstPcm}));
  EXPECT_EQ(link_->callbacks.load(), 3U);
}

TEST_F(CustomerCaptureTest, ALaneOfSilenceWarnsOnceAfterThirtySecondsOfItAndSaysWhenSoundIsBack) {
  auto stream = create_customer_stream(fake_, kScreenCaptureAudio, link_, std::nullopt);
  ASSERT_TRUE(stream.ok());
  const std::vector<float> half_second(48000, 0.0F);  // five lane frames
  for (std::size_t i = 0; i < kSilentFramesBeforeWarning / 5 - 1; ++i) fake_.deliver_interleaved(kSystem, half_second, 2);
  EXPECT_EQ(kinds(), (std::vector{HealthKind::FirstPcm}));
  for (int i = 0; i < 100; ++i) fake_.deliver_interleaved(kSystem, half_second, 2);
  EXPECT_EQ(kinds(), (std::vector{HealthKind::FirstPcm, HealthKind::LaneSilent}));
  EXPECT_EQ(events_.events.back().backend, "screen_capture_kit");
  // The call's sound comes back: the page hears it, to take the warning back.
  fake_.deliver_interleaved(kSystem, std::vector<float>(48000, 0.1F), 2);
  EXPECT_EQ(kinds(), (std::vector{HealthKind::FirstPcm, HealthKind::LaneSilent, HealthKind::LaneSound}));
}

// Where the platform records one output's sound, it records the one the user chose as the speaker.
TEST_F(CustomerCaptureTest, BothPathsAskForTheChosenSpeakerWhileItExists) {
  fake_.set_format(CaptureSourceKind::ProcessTap, {48000, 1, platform::SampleEncoding::Float32, false});
  fake_.set_output_devices(platform::OutputDevices{{{"speakers", "Speakers", 2}, {"headset", "Headset", 2}},
                                                   std::string("speakers")});
  const struct {
    const CustomerBackend& backend;
    std::optional<std::string> preferred;
    const char* recorded;
  } cases[] = {
      {kScreenCaptureAudio, "headset", "headset"},
      {kScreenCaptureAudio, "unplugged", "speakers"},
      {kScreenCaptureAudio, std::nullopt, "speakers"},
      {kProcessTapAudio, "headset", "headset"},
      {kProcessTapAudio, "unplugged", "speakers"},
  };
  for (const auto& c : cases) {
    auto stream = create_customer_stream(fake_, c.backend, link_, c.preferred);
    ASSERT_TRUE(stream.ok()) << stream.error();
    EXPECT_EQ(fake_.requests().back().device_id, c.recorded) << c.backend.name << " " << c.preferred.value_or("-");
  }
  // Without a device list the screen-capture path still records, leaving the choice to the platform.
  fake_.set_output_devices(err(std::string("the sound server did not answer within 4000 ms")));
  ASSERT_TRUE(create_customer_stream(fake_, kScreenCaptureAudio, link_, "headset").ok());
  EXPECT_EQ(fake_.requests().back().device_id, "");
  EXPECT_FALSE(create_customer_stream(fake_, kProcessTapAudio, link_, "headset").ok());
}

TEST_F(CustomerCaptureTest, StartRefusesFailuresAndUnsupportedFormatsLeavingNothingRunning) {
  fake_.fail_next_open(kSystem, "screen_capture_permission_preflight_failed");
  auto refused = CustomerCapture::start(fake_, clock_, kScreenCaptureAudio, frames_, events_, link_->target, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "screen_capture_permission_preflight_failed");

  fake_.set_format(kSystem, {1, 2, platform::SampleEncoding::Float32, false});
  auto absurd = CustomerCapture::start(fake_, clock_, kScreenCaptureAudio, frames_, events_, link_->target, std::nullopt);
  ASSERT_FALSE(absurd.ok());
  EXPECT_EQ(absurd.error(), "unsupported capture sample rate 1 Hz");
  EXPECT_EQ(fake_.live_streams(kSystem), 0U);

  // Capture access is asked again at every open, and a tap needs an output to record.
  fake_.set_capture_access(false);
  auto denied = create_customer_stream(fake_, kScreenCaptureAudio, link_, std::nullopt);
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error(), "screen_capture_permission_preflight_failed");
  auto no_output = create_customer_stream(fake_, kProcessTapAudio, link_, std::nullopt);
  ASSERT_FALSE(no_output.ok());
  EXPECT_EQ(no_output.error(), "no default output device");
  fake_.set_output_devices(err(std::string("Connection refused")));
  auto no_server = create_customer_stream(fake_, kProcessTapAudio, link_, std::string("speakers"));
  ASSERT_FALSE(no_server.ok());
  EXPECT_EQ(no_server.error(), "Connection refused");
}

TEST_F(CustomerCaptureTest, WorkerThreadRunsUntilStopped) {
  fake_.set_output_devices(platform::OutputDevices{{{"speakers", "Speakers", 2}, {"hdmi", "HDMI", 2}}, "hdmi"});
  auto started = CustomerCapture::start(fake_, system_clock(), kProcessTapAudio, frames_, events_,
                                        link_->target, "speakers");
  ASSERT_TRUE(started.ok());
  auto capture = std::move(started.value());
  EXPECT_TRUE(capture->running());
  EXPECT_EQ(fake_.requests().back().kind, CaptureSourceKind::ProcessTap);
  EXPECT_EQ(fake_.requests().back().device_id, "speakers");
  capture->stop();
  EXPECT_FALSE(capture->running());
  EXPECT_EQ(fake_.live_streams(CaptureSourceKind::ProcessTap), 0U);

  auto detached = CustomerCapture::start(fake_, system_clock(), kProcessTapAudio, frames_, events_,
                                         link_->target, " gone ");
  ASSERT_TRUE(detached.ok());
  // A preferred output that is gone falls back to the default output.
  EXPECT_EQ(fake_.requests().back().device_id, "hdmi");
  CustomerCapture::stop_detached(std::move(detached.value()));
  while (fake_.live_streams(CaptureSourceKind::ProcessTap) != 0) std::this_thread::yield();
}

}  // namespace
}  // namespace voro::audio
