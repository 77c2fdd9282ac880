// The captures on a real sound server that the test starts, when the server program is installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "audio/customer_capture.h"
#include "audio/microphone_capture.h"
#include "audio_test_support.h"
#include "calls/call_probes.h"
#include "platform/linux/linux_call_evidence.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/sound_server.h"
#include "support/sound_server_daemon.h"

namespace voro::audio {
namespace {

using platform::CaptureSourceKind;
using platform::linux_adapter::PulseAudioCapture;
using voro::testing::eventually;
using voro::testing::SoundServerDaemon;

// Our own recording streams, as the sound server lists them.
std::size_t own_recordings() {
  const auto snapshot = platform::linux_adapter::read_sound_server(std::chrono::seconds(2));
  if (!snapshot) return 0;
  std::size_t count = 0;
  for (const auto& stream : snapshot->recordings) count += stream.pid == ::getpid() ? 1U : 0U;
  // A monitor is not a microphone: streams on monitors are never listed as recordings.
  return count;
}

class PulseCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SoundServerDaemon::available()) GTEST_SKIP() << "no sound server installed";
    server = std::make_unique<SoundServerDaemon>([this] { return audio.output_devices().ok(); });
    ASSERT_TRUE(server->started());
  }

  // Frames of one lane with a real level, and the health events of that lane.
  static bool has_level(const PcmBytes& frame) {
    for (const auto sample : testing::frame_samples(frame)) {
      if (sample > 1000 || sample < -1000) return true;
    }
    return false;
  }

  PulseAudioCapture audio;
  std::unique_ptr<SoundServerDaemon> server;
  testing::RecordingFrameSink frames;
  testing::RecordingEventSink events;
};

TEST_F(PulseCaptureTest, DeviceListsNameTheServersDevices) {
  const auto inputs = audio.input_devices();
  ASSERT_EQ(inputs.size(), 1U);
  EXPECT_EQ(inputs[0].id, "voro_test_mic");
  EXPECT_TRUE(inputs[0].is_default);
  EXPECT_EQ(audio.default_input_device()->id, "voro_test_mic");
  const auto outputs = audio.output_devices();
  ASSERT_TRUE(outputs.ok());
  ASSERT_EQ(outputs->devices.size(), 1U);
  EXPECT_EQ(outputs->devices[0].id, "speakers");
  EXPECT_EQ(outputs->devices[0].channels, 2U);
  EXPECT_EQ(outputs->default_id, "speakers");
  EXPECT_TRUE(audio.probe_process_tap().ok());
}

TEST_F(PulseCaptureTest, EachLaneSendsWholeFramesWithLevelAndReportsItsFirstFrame) {
  ASSERT_TRUE(SoundServerDaemon::control({"load-module", "module-sine", "sink=speakers", "frequency=300"}));
  ASSERT_TRUE(SoundServerDaemon::control(
      {"load-module", "module-null-sink", "sink_name=call44", "rate=44100"}));
  ASSERT_TRUE(SoundServerDaemon::control({"load-module", "module-sine", "sink=call44", "frequency=500"}));

  const CallStreamTarget target{"call-1", 1, 1};
  auto microphone = MicrophoneCapture::start(audio, system_clock(), frames, events, target,
                                             *audio.default_input_device(), true);
  ASSERT_TRUE(microphone.ok()) << microphone.error();
  auto system = CustomerCapture::start(audio, system_clock(), kScreenCaptureAudio, frames, events, target,
                                       std::nullopt);
  ASSERT_TRUE(system.ok()) << system.error();
  testing::RecordingFrameSink tap_frames;
  testing::RecordingEventSink tap_events;
  auto tap = CustomerCapture::start(audio, system_clock(), kProcessTapAudio, tap_frames, tap_events, target,
                                    std::string("call44"));
  ASSERT_TRUE(tap.ok()) << tap.error();

  const auto lane_frames = [](const testing::RecordingFrameSink& sink, Lane lane) {
    std::lock_guard lock(sink.mutex);
    std::size_t loud = 0;
    for (const auto& sent : sink.frames) {
      EXPECT_EQ(sent.frame.size(), kFrameBytes);
      loud += sent.lane == lane && has_level(sent.frame) ? 1U : 0U;
    }
    return loud;
  };
  EXPECT_TRUE(eventually([&] {
    return lane_frames(frames, Lane::Rep) >= 3 && lane_frames(frames, Lane::Customer) >= 3 &&
           lane_frames(tap_frames, Lane::Customer) >= 3;
  }));
  EXPECT_EQ(own_recordings(), 1U);  // the microphone; the two monitors are not microphones
  platform::linux_adapter::LinuxCallEvidence evidence({}, {});
  EXPECT_TRUE(calls::external_processes_using_input(evidence).empty());

  microphone.value()->stop();
  system.value()->stop();
  tap.value()->stop();
  const auto first_pcm = [](const testing::RecordingEventSink& sink, const char* backend) {
    std::lock_guard lock(sink.mutex);
    std::size_t count = 0;
    for (const auto& event : sink.events) count += event.kind == HealthKind::FirstPcm && event.backend == backend;
    return count;
  };
  EXPECT_EQ(first_pcm(events, "screen_capture_kit_microphone"), 1U);
  EXPECT_EQ(first_pcm(events, "screen_capture_kit"), 1U);
  EXPECT_EQ(first_pcm(tap_events, "core_audio_tap"), 1U);
  EXPECT_EQ(own_recordings(), 0U);
  const auto snapshot = platform::linux_adapter::read_sound_server(std::chrono::seconds(2));
  ASSERT_TRUE(snapshot);
}

// Counts deliveries, as a capture's chunker would receive them.
class CountingSink final : public platform::AudioCaptureSink {
 public:
  void on_audio(const platform::AudioDelivery&) override { ++deliveries; }
  std::atomic<int> deliveries{0};
};

TEST_F(PulseCaptureTest, AVanishedSourceEndsTheStreamInsteadOfMovingIt) {
  const auto module = SoundServerDaemon::control(
      {"load-module", "module-sine-source", "source_name=headset", "rate=48000"});
  ASSERT_TRUE(module);
  CountingSink sink;
  auto stream = audio.open_stream({CaptureSourceKind::Microphone, "headset", 48000, 1}, sink);
  ASSERT_TRUE(stream.ok()) << stream.error();
  EXPECT_EQ(stream.value()->format().sample_rate, 48000U);
  ASSERT_TRUE(eventually([&] { return sink.deliveries > 0 && own_recordings() == 1; }));
  ASSERT_TRUE(SoundServerDaemon::control({"unload-module", *module}));
  // Not moved to the default input: no stream of ours is left recording.
  EXPECT_TRUE(eventually([] { return own_recordings() == 0; }));
  EXPECT_TRUE(stream.value()->stop().ok());

  auto missing = audio.open_stream({CaptureSourceKind::Microphone, "headset", 48000, 1}, sink);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("headset"), std::string::npos);
  auto no_output = audio.open_stream({CaptureSourceKind::ProcessTap, "nowhere", 48000, 1}, sink);
  ASSERT_FALSE(no_output.ok());
  EXPECT_EQ(no_output.error(), "the output device nowhere is not available");
}

TEST(PulseCaptureDownTest, NoServerGivesAnEmptyInputListAndAnOutputError) {
  voro::testing::ScopedEnv nowhere("PULSE_SERVER", std::string("unix:/nonexistent/voro-test/native"));
  PulseAudioCapture audio(std::chrono::milliseconds(500));
  EXPECT_TRUE(audio.input_devices().empty());
  EXPECT_EQ(audio.default_input_device(), std::nullopt);
  EXPECT_EQ(audio.output_devices().error(), "the sound server did not answer within 500 ms");
  CountingSink sink;
  auto stream = audio.open_stream({CaptureSourceKind::Microphone, "mic", 48000, 1}, sink);
  ASSERT_FALSE(stream.ok());
}

}  // namespace
}  // namespace voro::audio
