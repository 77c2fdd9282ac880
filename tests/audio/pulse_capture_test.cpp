// The captures on a real sound server that the test starts, when the server program is installed.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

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
    ASSERT_TRUE(server.start([this] { return audio.output_devices().ok(); }));
  }

  // Frames of one lane with a real level, and the health events of that lane.
  static bool has_level(const PcmBytes& frame) {
    for (const auto sample : testing::frame_samples(frame)) {
      if (sample > 1000 || sample < -1000) return true;
    }
    return false;
  }

  // Whether the output shows in the device list, which follows the server a little behind.
  bool lists_output(const std::string& id) {
    const auto outputs = audio.output_devices();
    if (!outputs) return false;
    for (const auto& device : outputs->devices) {
      if (device.id == id) return true;
    }
    return false;
  }

  // The server's address is set before the capture's watch starts reading it, and put back after the watch ended.
  SoundServerDaemon server{SoundServerDaemon::NotStarted{}};
  // Made before the server starts, so its watch first finds none: short retries find the server soon after.
  PulseAudioCapture audio{std::chrono::seconds(4), {std::chrono::milliseconds(50), std::chrono::milliseconds(500)}};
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
  ASSERT_TRUE(eventually([&] { return lists_output("call44"); }));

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

// The call plays to a headset while the default output stays quiet: the guest lane records the chosen speaker,
// and only a speaker that is gone falls back to the default output.
TEST_F(PulseCaptureTest, GuestLaneRecordsTheChosenSpeakerElseTheDefaultOutput) {
  ASSERT_TRUE(SoundServerDaemon::control({"load-module", "module-null-sink", "sink_name=headset"}));
  ASSERT_TRUE(SoundServerDaemon::control({"load-module", "module-sine", "sink=headset", "frequency=400"}));
  ASSERT_TRUE(eventually([&] { return lists_output("headset"); }));
  const auto loud_and_all = [](const testing::RecordingFrameSink& sink) {
    std::lock_guard lock(sink.mutex);
    std::size_t loud = 0;
    for (const auto& sent : sink.frames) loud += has_level(sent.frame) ? 1U : 0U;
    return std::pair{loud, sink.frames.size()};
  };

  const CallStreamTarget target{"call-2", 1, 1};
  auto chosen = CustomerCapture::start(audio, system_clock(), kScreenCaptureAudio, frames, events, target,
                                       std::string("headset"));
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  EXPECT_TRUE(eventually([&] { return loud_and_all(frames).first >= 3; }));
  chosen.value()->stop();

  testing::RecordingFrameSink fallback_frames;
  auto fallback = CustomerCapture::start(audio, system_clock(), kScreenCaptureAudio, fallback_frames, events, target,
                                         std::string("unplugged"));
  ASSERT_TRUE(fallback.ok()) << fallback.error();
  EXPECT_TRUE(eventually([&] { return loud_and_all(fallback_frames).second >= 3; }));
  fallback.value()->stop();
  EXPECT_EQ(loud_and_all(fallback_frames).first, 0U);
}

// Counts deliveries, as a capture's chunker would receive them.
class CountingSink final : public platform::AudioCaptureSink {
 public:
  void on_audio(const platform::AudioDelivery&) override { ++deliveries; }
  void on_ended() override { ++ends; }
  std::atomic<int> deliveries{0};
  std::atomic<int> ends{0};
};

TEST_F(PulseCaptureTest, AVanishedSourceEndsTheStreamInsteadOfMovingIt) {
  const auto module = SoundServerDaemon::control(
      {"load-module", "module-sine-source", "source_name=headset", "rate=48000"});
  ASSERT_TRUE(module);
  // A stream we stopped ourselves did not end on its own.
  CountingSink stopped_sink;
  auto stopped = audio.open_stream({CaptureSourceKind::Microphone, "headset", 48000, 1}, stopped_sink);
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_TRUE(stopped.value()->stop().ok());
  stopped.value().reset();
  CountingSink sink;
  auto stream = audio.open_stream({CaptureSourceKind::Microphone, "headset", 48000, 1}, sink);
  ASSERT_TRUE(stream.ok()) << stream.error();
  EXPECT_EQ(stream.value()->format().sample_rate, 48000U);
  ASSERT_TRUE(eventually([&] { return sink.deliveries > 0 && own_recordings() == 1; }));
  EXPECT_FALSE(stream.value()->ended());
  ASSERT_TRUE(SoundServerDaemon::control({"unload-module", *module}));
  // Not moved to the default input: the stream says it ended, once to its sink, and no stream of ours is left
  // recording.
  EXPECT_TRUE(eventually([&] { return stream.value()->ended() && sink.ends == 1; }));
  EXPECT_TRUE(eventually([] { return own_recordings() == 0; }));
  EXPECT_TRUE(stream.value()->stop().ok());
  EXPECT_EQ(sink.ends, 1);
  EXPECT_EQ(stopped_sink.ends, 0);

  auto missing = audio.open_stream({CaptureSourceKind::Microphone, "headset", 48000, 1}, sink);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("headset"), std::string::npos);
  auto no_output = audio.open_stream({CaptureSourceKind::ProcessTap, "nowhere", 48000, 1}, sink);
  ASSERT_FALSE(no_output.ok());
  EXPECT_EQ(no_output.error(), "the output device nowhere is not available");
}

// Without a server every answer says so at once (no wait ran out); none waits for the server, which answers the
// watch's thread only.
TEST(PulseCaptureDownTest, NoServerGivesAnEmptyInputListAndAnOutputError) {
  voro::testing::ScopedEnv nowhere("PULSE_SERVER", std::string("unix:/nonexistent/voro-test/native"));
  PulseAudioCapture audio(std::chrono::milliseconds(500));
  ASSERT_TRUE(eventually([&] { return audio.output_devices().error() != "the sound server has not answered yet"; }));
  EXPECT_TRUE(audio.input_devices().empty());
  EXPECT_EQ(audio.default_input_device(), std::nullopt);
  const std::string no_server = "could not connect to the sound server (Connection refused); check that it is running";
  EXPECT_EQ(audio.output_devices().error(), no_server);
  EXPECT_FALSE(audio.capture_access_granted());
  EXPECT_EQ(audio.probe_process_tap().error(), no_server);
  CountingSink sink;
  auto stream = audio.open_stream({CaptureSourceKind::Microphone, "mic", 48000, 1}, sink);
  ASSERT_FALSE(stream.ok());
  EXPECT_EQ(stream.error(), no_server);
}

// A server that takes a connection and never answers: the questions of a page are answered from what the watch
// knows at once (nothing yet), not after the long limit the watch itself waits.
TEST(PulseCaptureDownTest, ASilentServerIsNeverWaitedForByTheAsker) {
  const voro::testing::TempDir folder;
  const auto socket_path = folder.path() / "native";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  voro::testing::ScopedEnv silent("PULSE_SERVER", "unix:" + socket_path.string());
  // The watch's own try runs out when the first question's wait does (one limit after the watch started), so either
  // text of no answer may be the one a question reads, whichever thread the machine ran first.
  const auto no_answer = [](const std::string& error) {
    return error == "the sound server has not answered yet" ||
           error == "the sound server did not answer within 10000 ms";
  };
  {
    PulseAudioCapture audio(std::chrono::seconds(10));
    const auto first = audio.output_devices();
    ASSERT_FALSE(first.ok());
    EXPECT_TRUE(no_answer(first.error())) << first.error();
    EXPECT_TRUE(audio.input_devices().empty());
    EXPECT_FALSE(audio.capture_access_granted());
    CountingSink sink;
    auto stream = audio.open_stream({CaptureSourceKind::SystemAudio, "", 48000, 2}, sink);
    ASSERT_FALSE(stream.ok());
    EXPECT_TRUE(no_answer(stream.error())) << stream.error();
  }
  ::close(listener);
}

}  // namespace
}  // namespace voro::audio
