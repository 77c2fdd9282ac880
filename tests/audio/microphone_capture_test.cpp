#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "audio/microphone_capture.h"
#include "audio_test_support.h"
#include "platform/fake/fake_audio_capture.h"

namespace voro::audio {
namespace {

using namespace std::chrono_literals;
using platform::CaptureSourceKind;
using platform::InputDevice;
using testing::ScriptedWait;

constexpr auto kMic = CaptureSourceKind::Microphone;
const InputDevice kBuiltIn{"built-in", "Built-in Microphone", true};
const InputDevice kHeadset{"headset", "Headset", false};

class MicrophoneCaptureTest : public ::testing::Test {
 protected:
  MicrophoneCaptureTest() {
    fake_.set_input_devices({kBuiltIn, kHeadset});
    fake_.set_default_input(kBuiltIn);
  }

  MicrophoneWorker make_worker(const InputDevice& device, bool follow_default) {
    auto stream = create_microphone_stream(fake_, link_, device);
    EXPECT_TRUE(stream.ok());
    return MicrophoneWorker(fake_, clock_, link_, route_, std::move(stream.value()), device, follow_default);
  }
  // Whole 100 ms lane frames of 48 kHz mono.
  bool deliver_frames(std::size_t count) {
    return fake_.deliver_interleaved(kMic, std::vector<float>(count * 4800, 0.25F));
  }
  std::vector<HealthKind> kinds() const { return events_.kinds(); }
  std::size_t first_wait_after_gap(const ScriptedWait& wait, std::chrono::milliseconds tick) const {
    // Ticks are 200 ms; the first wait of another length is the first recovery wait.
    const auto it = std::find_if(wait.waits.begin(), wait.waits.end(), [&](auto w) { return w != tick; });
    return static_cast<std::size_t>(it - wait.waits.begin());
  }

  platform::fake::FakeAudioCapture fake_;
  ManualClock clock_;
  testing::RecordingFrameSink frames_;
  testing::RecordingEventSink events_;
  std::shared_ptr<CaptureLink> link_ =
      std::make_shared<CaptureLink>(CallStreamTarget{"call-1", 3, 7}, frames_, events_);
  std::shared_ptr<SharedInputRoute> route_ = std::make_shared<SharedInputRoute>();
};

TEST_F(MicrophoneCaptureTest, TwoNewestFramesWaitAndTheThirdReleasesTheFirst) {
  auto stream = create_microphone_stream(fake_, link_, kHeadset);
  ASSERT_TRUE(stream.ok());
  deliver_frames(2);
  EXPECT_EQ(frames_.count(), 0U);
  EXPECT_TRUE(kinds().empty());
  deliver_frames(1);
  ASSERT_EQ(frames_.count(), 1U);
  EXPECT_EQ(frames_.frames[0].lane, Lane::Rep);
  ASSERT_EQ(events_.events.size(), 1U);
  const auto& event = events_.events[0];
  EXPECT_EQ(event.kind, HealthKind::FirstPcm);
  EXPECT_EQ(event.backend, "screen_capture_kit_microphone");
  EXPECT_EQ(event.device_id, "headset");
  EXPECT_EQ(event.device_name, "Headset");
  // A buffer of 1024 stereo frames counts as one producing callback.
  EXPECT_EQ(link_->callbacks.load(), 2U);
  EXPECT_TRUE(fake_.deliver_interleaved(kMic, std::vector<float>(2048, 0.1F), 2));
  EXPECT_EQ(link_->callbacks.load(), 3U);
}

TEST_F(MicrophoneCaptureTest, StopSendsTheHeldFrames) {
  auto worker = make_worker(kBuiltIn, false);
  int ticks = 0;
  ScriptedWait wait(clock_, [&](auto) {
    if (++ticks == 1) deliver_frames(3);
    return ticks == 2;
  });
  worker.run(wait);
  EXPECT_EQ(frames_.count(), 3U);
  EXPECT_EQ(fake_.live_streams(kMic), 0U);
}

TEST_F(MicrophoneCaptureTest, StallDropsHeldFramesReportsOnceAndRecovers) {
  auto worker = make_worker(kBuiltIn, false);
  fake_.fail_next_open(kMic, "capture does not start");
  int ticks = 0;
  ScriptedWait wait(clock_, [&](auto) {
    ++ticks;
    if (ticks == 1) deliver_frames(3);  // then the device stalls
    if (fake_.opens(kMic) == 2 && ticks < 1000) {
      ticks = 1000;
      deliver_frames(3);
    }
    return ticks == 1001;
  });
  worker.run(wait);
  // Stall noticed once more than 7 whole seconds passed (8 s after the last callback at 0.2 s).
  const std::size_t gap_tick = first_wait_after_gap(wait, MicrophoneWorker::kTick);
  EXPECT_EQ(gap_tick, 41U);
  EXPECT_EQ(std::vector(wait.waits.begin() + static_cast<std::ptrdiff_t>(gap_tick),
                        wait.waits.begin() + static_cast<std::ptrdiff_t>(gap_tick) + 2),
            (std::vector<std::chrono::milliseconds>{500ms, 1000ms}));
  EXPECT_EQ(kinds(), (std::vector{HealthKind::FirstPcm, HealthKind::CallbackGap, HealthKind::CallbackRecovered}));
  // 1 released before the stall (2 dropped), then 1 released and 2 flushed by the stop.
  EXPECT_EQ(frames_.count(), 4U);
}

// The sound server going away ends the stream and empties the device list: the capture tries again at once and
// then every 250 ms, and records from the default input as soon as the server lists one again.
TEST_F(MicrophoneCaptureTest, AnEndedStreamIsTriedAgainAtOnceThenEveryQuarterSecond) {
  auto worker = make_worker(kBuiltIn, true);
  int ticks = 0;
  ScriptedWait wait(clock_, [&](auto) {
    ++ticks;
    if (ticks == 1) deliver_frames(3);
    if (ticks == 2) {
      fake_.end_stream(kMic);
      fake_.set_default_input(std::nullopt);
    }
    if (ticks == 5) fake_.set_default_input(kBuiltIn);
    if (fake_.opens(kMic) == 2 && ticks < 1000) {
      ticks = 1000;
      deliver_frames(3);
    }
    return ticks == 1001;
  });
  worker.run(wait);
  const std::size_t gap_tick = first_wait_after_gap(wait, MicrophoneWorker::kTick);
  EXPECT_EQ(gap_tick, 2U);
  EXPECT_EQ(std::vector(wait.waits.begin() + static_cast<std::ptrdiff_t>(gap_tick),
                        wait.waits.begin() + static_cast<std::ptrdiff_t>(gap_tick) + 3),
            (std::vector<std::chrono::milliseconds>{0ms, 250ms, 250ms}));
  EXPECT_EQ(kinds(), (std::vector{HealthKind::FirstPcm, HealthKind::CallbackGap, HealthKind::CallbackRecovered}));
  EXPECT_EQ(fake_.opens(kMic), 2U);
  // The held frames of the ended stream are dropped, as after a stall.
  EXPECT_EQ(frames_.count(), 4U);
}

TEST_F(MicrophoneCaptureTest, FollowsANewDefaultInputAtOnce) {
  auto worker = make_worker(kBuiltIn, true);
  int ticks = 0;
  ScriptedWait wait(clock_, [&](auto) {
    ++ticks;
    if (ticks == 1) deliver_frames(3);
    if (ticks == 2) fake_.set_default_input(kHeadset);
    if (ticks == 4) deliver_frames(3);
    return ticks == 5;
  });
  worker.run(wait);
  EXPECT_EQ(wait.waits, (std::vector<std::chrono::milliseconds>{200ms, 200ms, 50ms, 200ms, 200ms}));
  EXPECT_EQ(fake_.requests().back().device_id, "headset");
  EXPECT_EQ(route_->route.device_id, "headset");
  EXPECT_FALSE(route_->route.is_default);  // as the device list said when it was chosen
  // The switch sends the old input's held frames, then reports the gap; the new input's first frame recovers.
  EXPECT_EQ(kinds(), (std::vector{HealthKind::FirstPcm, HealthKind::CallbackGap, HealthKind::CallbackRecovered}));
  EXPECT_EQ(events_.events[1].device_id, "built-in");
  EXPECT_EQ(events_.events[2].device_id, "headset");
  EXPECT_EQ(frames_.count(), 3U + 3U);
}

TEST_F(MicrophoneCaptureTest, AVanishedPreferredInputFallsBackToTheDefaultAndFollowsIt) {
  auto worker = make_worker(kHeadset, false);
  const InputDevice usb{"usb", "USB Mic", true};
  int ticks = 0;
  bool recovered = false;
  ScriptedWait wait(clock_, [&](auto) {
    ++ticks;
    if (ticks == 1) {
      deliver_frames(1);
      fake_.set_input_devices({kBuiltIn});  // the headset is unplugged and goes silent
    }
    if (!recovered && fake_.opens(kMic) == 2) {
      recovered = true;
      EXPECT_EQ(route_->route.device_id, "built-in");
      fake_.set_default_input(usb);  // now following: the next tick switches
      ticks = 1000;
    }
    return ticks == 1002;
  });
  worker.run(wait);
  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[1].device_id, "built-in");
  EXPECT_EQ(requests[2].device_id, "usb");
}

TEST_F(MicrophoneCaptureTest, DeviceFailuresRetryWithTheStallBackOff) {
  auto worker = make_worker(kBuiltIn, true);
  fake_.set_default_input(std::nullopt);
  int ticks = 0;
  bool fed = false;
  ScriptedWait wait(clock_, [&](auto) {
    if (!fed) fed = deliver_frames(1);
    return ++ticks == 41 + 6;
  });
  worker.run(wait);
  EXPECT_EQ(std::vector(wait.waits.end() - 6, wait.waits.end()),
            (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms, 4000ms, 4000ms, 4000ms}));
  EXPECT_EQ(fake_.opens(kMic), 1U);
}

TEST(MicrophoneRecoveryDelayTest, MatchesTheBackOffTable) {
  const struct {
    std::uint32_t attempt;
    bool switch_pending;
    std::chrono::milliseconds delay;
  } cases[] = {{0, false, 500ms},  {1, false, 1000ms}, {2, false, 2000ms}, {3, false, 4000ms},
               {9, false, 4000ms}, {0, true, 50ms},    {1, true, 500ms},   {2, true, 1000ms},
               {3, true, 2000ms},  {4, true, 4000ms},  {UINT32_MAX, true, 4000ms}};
  for (const auto& c : cases) {
    EXPECT_EQ(microphone_recovery_delay(c.attempt, c.switch_pending), c.delay) << c.attempt << c.switch_pending;
  }
}

TEST_F(MicrophoneCaptureTest, ResolvesPreferredOrDefaultInput) {
  EXPECT_EQ(resolve_input_device(fake_, std::string(" headset "))->id, "headset");
  EXPECT_EQ(resolve_input_device(fake_, std::string("  "))->id, "built-in");
  EXPECT_EQ(resolve_input_device(fake_, std::nullopt)->id, "built-in");
  EXPECT_EQ(resolve_input_device(fake_, std::string("gone")).error(),
            "The selected microphone is no longer available. Choose another input in Voro Settings.");
  fake_.set_default_input(std::nullopt);
  EXPECT_EQ(resolve_input_device(fake_, std::nullopt).error(), "the sound server did not report a default microphone");
}

TEST_F(MicrophoneCaptureTest, CaptureRunsOnItsOwnThreadUntilStopped) {
  fake_.fail_next_open(kMic, "no display available for microphone capture");
  auto refused = MicrophoneCapture::start(fake_, system_clock(), frames_, events_, link_->target, kBuiltIn, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "no display available for microphone capture");

  auto started = MicrophoneCapture::start(fake_, system_clock(), frames_, events_, link_->target, kHeadset, false);
  ASSERT_TRUE(started.ok());
  auto capture = std::move(started.value());
  EXPECT_TRUE(capture->running());
  EXPECT_EQ(capture->device_snapshot().device_name, "Headset");
  deliver_frames(3);
  capture->stop();
  EXPECT_FALSE(capture->running());
  EXPECT_EQ(frames_.count(), 3U);
  EXPECT_EQ(fake_.live_streams(kMic), 0U);
}

}  // namespace
}  // namespace voro::audio
