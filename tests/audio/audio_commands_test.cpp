#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "audio/audio_commands.h"
#include "audio/call_stream_handle.h"
#include "audio/page_microphone.h"
#include "audio/system_audio_control.h"
#include "audio_test_support.h"
#include "base/base64.h"
#include "net/runtime.h"
#include "platform/fake/fake_audio_capture.h"
#include "services/audio_capture_probe.h"
#include "support/command_probe.h"
#include "support/contract_case.h"

namespace voro::audio {
namespace {

using nlohmann::json;
using platform::CaptureSourceKind;

// A stream that records exactly one target at a time, as the live call stream does.
class FakeCallStream final : public CallStreamHandle {
 public:
  Result<CallStreamTarget, std::string> call_stream_target(const std::string& call_id,
                                                           std::uint64_t stream_generation) override {
    std::lock_guard lock(mutex);
    if (!current || current->call_id != call_id || current->stream_generation != stream_generation) {
      return err(std::string("call stream scope changed"));
    }
    return *current;
  }
  LaneFrameSink& frames() override { return frame_sink; }
  AudioEventSink& events() override { return event_sink; }

  std::mutex mutex;
  std::optional<CallStreamTarget> current;
  testing::RecordingFrameSink frame_sink;
  testing::RecordingEventSink event_sink;
};

json target(std::uint64_t generation, const char* call_id = "call-1") {
  return json{{"callId", call_id}, {"streamGeneration", generation}};
}

json with(json args, const char* key, json value) {
  args[key] = std::move(value);
  return args;
}

class AudioCommandsTest : public ::testing::Test {
 protected:
  AudioCommandsTest() {
    fake.set_input_devices({{"built-in", "Built-in Microphone", true}, {"headset", "Headset", false}});
    fake.set_default_input(platform::InputDevice{"built-in", "Built-in Microphone", true});
    fake.set_output_devices(platform::OutputDevices{{{"speakers", "Speakers", 2}}, "speakers"});
    stream->current = CallStreamTarget{"call-1", 4, 1};
    probe.app.states.manage<CallStreamHandle>(stream);
    register_audio_states(probe.app.states);
    register_audio_commands(probe.commands, AudioCommandPorts{fake, clock, runtime});
  }
  void switch_stream(std::uint64_t generation) {
    std::lock_guard lock(stream->mutex);
    stream->current = CallStreamTarget{"call-1", 4, generation};
  }
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& sent : probe.events->sent()) out.push_back(sent.event + " " + sent.payload);
    return out;
  }

  // The clock outlives the fake, whose release waits for captures still stopping on other threads.
  ManualClock clock;
  net::Runtime runtime;  // the starts run on its blocking pool
  platform::fake::FakeAudioCapture fake;
  std::shared_ptr<FakeCallStream> stream = std::make_shared<FakeCallStream>();
  // A stop hands the capture to a detached waiter that still reports to the stream's sinks and reads the clock.
  // Declared between them and the probe, this waits for every capture once the probe has let go of its own.
  struct ReleaseWait {
    platform::fake::FakeAudioCapture& fake;
    ~ReleaseWait() { fake.wait_until_released(); }
  } release_wait{fake};
  voro::testing::CommandProbe probe;
};

constexpr const char* kBuiltInActive =
    R"({"active":true,"reason":null,"backend":"screen_capture_kit_microphone","device_id":"built-in",)"
    R"("device_name":"Built-in Microphone","is_default":true})";
constexpr const char* kIdleMicrophone = R"({"active":false,"reason":null})";

TEST_F(AudioCommandsTest, MicrophoneStartStatusAndStopFollowTheOwner) {
  EXPECT_EQ(probe.call("native_microphone_capture_status"), kIdleMicrophone);
  // A blank device id follows the default input.
  EXPECT_EQ(probe.call("start_native_microphone_capture", with(target(1), "microphoneDeviceId", "   ")),
            kBuiltInActive);
  // A second start for the owner answers the running capture and opens nothing new.
  EXPECT_EQ(probe.call("start_native_microphone_capture", target(1)), kBuiltInActive);
  EXPECT_EQ(fake.opens(CaptureSourceKind::Microphone), 1U);

  // Another stream generation: refused while the old one owns the capture, and a stop for it changes nothing.
  switch_stream(2);
  EXPECT_EQ(probe.call("start_native_microphone_capture", target(2)),
            R"(error: "microphone capture belongs to another call stream")");
  EXPECT_EQ(probe.call("stop_native_microphone_capture", target(2)), "null");
  EXPECT_EQ(probe.call("native_microphone_capture_status"), kBuiltInActive);
  // A pair that is not the recorded stream is refused before anything else.
  EXPECT_EQ(probe.call("start_native_microphone_capture", target(1)), R"(error: "call stream scope changed")");

  EXPECT_EQ(probe.call("stop_native_microphone_capture", target(1)), "null");
  EXPECT_EQ(probe.call("stop_native_microphone_capture", target(1)), "null");
  EXPECT_EQ(probe.call("native_microphone_capture_status"), kIdleMicrophone);
  while (fake.live_streams(CaptureSourceKind::Microphone) != 0) std::this_thread::yield();
  EXPECT_EQ(probe.call("start_native_microphone_capture", with(target(2), "microphoneDeviceId", "headset")),
            R"({"active":true,"reason":null,"backend":"screen_capture_kit_microphone","device_id":"headset",)"
            R"("device_name":"Headset","is_default":false})");
}

TEST_F(AudioCommandsTest, MicrophoneRefusalsAnswerAReasonOrAnError) {
  ASSERT_EQ(probe.call("start_native_microphone_capture", target(1)), kBuiltInActive);
  switch_stream(2);
  // Without capture access the start answers the compatibility reason and leaves another call's capture alone.
  fake.set_capture_access(false);
  EXPECT_EQ(probe.call("start_native_microphone_capture", target(2)),
            R"({"active":false,"reason":"screen_capture_permission_preflight_failed; using compatibility )"
            R"(microphone capture"})");
  EXPECT_EQ(probe.call("native_microphone_capture_status"), kBuiltInActive);
  fake.set_capture_access(true);
  fake.set_native_microphone_supported(false);
  EXPECT_EQ(probe.call("start_native_microphone_capture", target(2)),
            R"({"active":false,"reason":"native microphone capture requires macOS 15 or newer"})");
  fake.set_native_microphone_supported(true);
  ASSERT_EQ(probe.call("stop_native_microphone_capture", target(1)), "null");

  const std::string missing =
      R"(error: "The selected microphone is no longer available. Choose another input in Voro Settings.")";
  for (const std::string& id : {std::string("gone"), std::string(10000, 'x'), std::string("built-in\n\x01")}) {
    EXPECT_EQ(probe.call("start_native_microphone_capture", with(target(2), "microphoneDeviceId", id)), missing);
  }
  EXPECT_EQ(probe.call("start_native_microphone_capture", with(target(2), "streamGeneration", -1)).rfind("error:", 0),
            0U);

  fake.set_default_input(std::nullopt);
  EXPECT_EQ(probe.call("start_native_microphone_capture", target(2)),
            R"(error: "the sound server did not report a default microphone")");
  fake.set_default_input(platform::InputDevice{"built-in", "Built-in Microphone", true});
  // A device that will not open is a reason, kept by the status until a start succeeds.
  fake.fail_next_open(CaptureSourceKind::Microphone, "Connection refused");
  const std::string failed = R"({"active":false,"reason":"native microphone capture failed: Connection refused"})";
  EXPECT_EQ(probe.call("start_native_microphone_capture", target(2)), failed);
  EXPECT_EQ(probe.call("native_microphone_capture_status"), failed);
  EXPECT_EQ(probe.call("start_native_microphone_capture", target(2)), kBuiltInActive);
  EXPECT_EQ(probe.call("native_microphone_capture_status"), kBuiltInActive);
  ASSERT_EQ(probe.call("stop_native_microphone_capture", target(2)), "null");
}

TEST_F(AudioCommandsTest, SystemAudioTriesTheBackendsInThePlatformsOrder) {
  struct Row {
    const char* platform;
    bool access;
    std::vector<CaptureSourceKind> failing;
    std::string answer;
  };
  const std::string degraded =
      R"("degraded_reason":"customer_audio_unavailable: FaceTime and Phone audio needs system audio recording )"
      R"(permission. Grant it in Settings, then restart the call."})";
  const std::vector<Row> rows{
      {"zoom", true, {}, R"({"active":true,"reason":null,"permission_denied":false,"backend":"screen_capture_kit"})"},
      {nullptr, false, {}, R"({"active":true,"reason":null,"permission_denied":false,"backend":"core_audio_tap"})"},
      {"FaceTime", true, {}, R"({"active":true,"reason":null,"permission_denied":false,"backend":"core_audio_tap"})"},
      {"phone",
       true,
       {CaptureSourceKind::ProcessTap},
       R"({"active":true,"reason":null,"permission_denied":false,"backend":"screen_capture_kit",)" + degraded},
      {"zoom",
       false,
       {CaptureSourceKind::ProcessTap},
       R"({"active":false,"reason":"capture_failed: screen_capture_kit: permission_preflight_failed; )"
       R"(core_audio_tap: no sink","permission_denied":true})"},
      {"facetime",
       true,
       {CaptureSourceKind::ProcessTap, CaptureSourceKind::SystemAudio},
       R"({"active":false,"reason":"capture_failed: core_audio_tap: no sink; screen_capture_kit: no sink",)"
       R"("permission_denied":false})"},
  };
  std::uint64_t generation = 1;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answer);
    switch_stream(generation);
    fake.set_capture_access(row.access);
    for (const auto kind : row.failing) fake.fail_next_open(kind, "no sink");
    json args = target(generation);
    if (row.platform != nullptr) args["platform"] = row.platform;
    EXPECT_EQ(probe.call("start_system_audio_capture", args), row.answer);
    EXPECT_EQ(probe.call("system_audio_capture_status"), row.answer);
    ASSERT_EQ(probe.call("stop_system_audio_capture", target(generation)), "null");
    ++generation;
  }
  // Each failed start told the page once; a working tap confirmed system-audio capture.
  const auto sent = events();
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0],
            R"(voro://call-audio-status {"call_id":"call-1","health_event":"capture_start_failed","message":"Voro )"
            R"(is not receiving guest audio. Check Screen & System Audio Recording access and the selected output, )"
            R"(then retry.","sample_rate":16000,"source":"customer","stage":"capture","status":"failed",)"
            R"("stream_generation":5})");
  EXPECT_TRUE(services::audio_capture_probe().load());
}

TEST_F(AudioCommandsTest, SystemAudioOwnershipAndStop) {
  const std::string active = R"({"active":true,"reason":null,"permission_denied":false,"backend":"screen_capture_kit"})";
  ASSERT_EQ(probe.call("start_system_audio_capture", target(1)), active);
  EXPECT_EQ(probe.call("start_system_audio_capture", target(1)), active);
  EXPECT_EQ(fake.opens(CaptureSourceKind::SystemAudio), 1U);
  switch_stream(2);
  EXPECT_EQ(probe.call("start_system_audio_capture", target(2)),
            R"(error: "system audio capture belongs to another call stream")");
  EXPECT_EQ(probe.call("stop_system_audio_capture", target(2)), "null");
  EXPECT_EQ(probe.call("system_audio_capture_status"), active);
  EXPECT_EQ(probe.call("stop_system_audio_capture", target(1)), "null");
  // The last backend stays in the status after the stop.
  EXPECT_EQ(probe.call("system_audio_capture_status"),
            R"({"active":false,"reason":null,"permission_denied":false,"backend":"screen_capture_kit"})");
  EXPECT_EQ(probe.call("start_system_audio_capture", target(2)), active);
  EXPECT_EQ(probe.call("stop_system_audio_capture", target(2)), "null");
}

TEST_F(AudioCommandsTest, OutputListAndMissingStream) {
  EXPECT_EQ(probe.call("list_audio_output_devices"), R"([{"id":"speakers","name":"Speakers","is_default":true}])");
  fake.set_output_devices(err(std::string("the sound server did not answer within 4000 ms")));
  EXPECT_EQ(probe.call("list_audio_output_devices"),
            R"(error: "the sound server did not answer within 4000 ms")");

  voro::testing::CommandProbe bare;
  register_audio_states(bare.app.states);
  register_audio_commands(bare.commands, AudioCommandPorts{fake, clock, runtime});
  EXPECT_EQ(bare.call("start_system_audio_capture", target(1)).rfind("error: \"state not managed", 0), 0U);
}

// A page's microphone: its frames go to the page that started it as 100 ms chunks of 16-bit samples, until the
// stop; a start replaces the capture of the same use and leaves the others; a failure answers the line the page
// shows.
TEST_F(AudioCommandsTest, ThePageMicrophoneSendsItsFramesToItsPageUntilStopped) {
  using voro::testing::contract_case;
  const auto answer = [](const char* name) { return contract_case("commands/start_page_microphone.json", name); };
  const auto start = [&](const char* use, json device = nullptr) {
    return probe.call("start_page_microphone", json{{"use", use}, {"microphoneDeviceId", std::move(device)}});
  };
  const auto frames = [&] {
    std::vector<std::pair<std::uint64_t, std::size_t>> heard;  // capture id, bytes
    for (const auto& sent : probe.events->sent()) {
      if (sent.event != kMicrophoneAudioEvent) continue;
      EXPECT_EQ(sent.window, std::optional<std::string>("notch"));
      const json payload = json::parse(sent.payload);
      const auto bytes = base64_decode(payload.at("audioBase64").get<std::string>());
      heard.emplace_back(payload.at("captureId").get<std::uint64_t>(), bytes ? bytes->size() : 0U);
    }
    return heard;
  };
  using Heard = std::vector<std::pair<std::uint64_t, std::size_t>>;
  const std::vector<float> tenth(4800, 0.25F);  // 100 ms at 48 kHz

  // A chosen input that is gone leaves the default one to record.
  EXPECT_EQ(json::parse(start("dictation", "unplugged")), answer("started").at("result"));
  EXPECT_EQ(fake.requests().back().device_id, "built-in");
  fake.deliver_interleaved(CaptureSourceKind::Microphone, tenth);
  fake.deliver_interleaved(CaptureSourceKind::Microphone, tenth);
  EXPECT_EQ(frames(), (Heard{{1, kFrameBytes}, {1, kFrameBytes}}));

  // A second start of the same use stops the first: only the new capture is heard.
  EXPECT_EQ(json::parse(start("dictation", " headset "))["captureId"], 2);
  EXPECT_EQ(fake.requests().back().device_id, "headset");
  EXPECT_EQ(fake.live_streams(CaptureSourceKind::Microphone), 1U);
  fake.deliver_interleaved(CaptureSourceKind::Microphone, tenth);
  EXPECT_EQ(frames().back(), (std::pair<std::uint64_t, std::size_t>{2, kFrameBytes}));

  // Another use of the same page records beside it.
  EXPECT_EQ(json::parse(start("call"))["captureId"], 3);
  EXPECT_EQ(fake.live_streams(CaptureSourceKind::Microphone), 2U);

  // A stop of a capture that is gone changes nothing; each own stop ends its stream.
  EXPECT_EQ(probe.call("stop_page_microphone", json{{"captureId", 1}}), "null");
  EXPECT_EQ(fake.live_streams(CaptureSourceKind::Microphone), 2U);
  EXPECT_EQ(probe.call("stop_page_microphone", json{{"captureId", 2}}), "null");
  EXPECT_EQ(probe.call("stop_page_microphone", json{{"captureId", 3}}), "null");
  EXPECT_EQ(fake.live_streams(CaptureSourceKind::Microphone), 0U);

  // A use no page records for, before any device is touched.
  const auto opens = fake.requests().size();
  EXPECT_EQ(json::parse(start("karaoke").substr(7)), answer("unknown_use").at("error"));
  EXPECT_EQ(fake.requests().size(), opens);

  // The sound server does not answer the open in time; then it answers but lists no input.
  fake.fail_next_open(CaptureSourceKind::Microphone, "the sound server did not answer in time");
  EXPECT_EQ(json::parse(start("level").substr(7)), answer("sound_server_silent").at("error"));
  fake.set_input_devices({});
  fake.set_default_input(std::nullopt);
  EXPECT_EQ(json::parse(start("question").substr(7)), answer("no_microphone").at("error"));
  fake.set_capture_access(false);
  EXPECT_EQ(json::parse(start("level").substr(7)), answer("sound_server_silent").at("error"));
}

// A dictation's microphone as different sources behave under a held key: the start answers once the stream opened,
// whatever the source delivers, so the page can show the recording at the key; each delivery reaches the page at
// once and in order, however late or lumped it comes; a source that stops for good on its own is told to the page
// after its last frame.
TEST_F(AudioCommandsTest, ADictationMicrophoneTellsThePageWhatItsSourceDoes) {
  using voro::testing::contract_case;
  const std::vector<float> tenth(4800, 0.25F);  // 100 ms at 48 kHz
  std::vector<float> block;                     // 2 s at once, each tenth louder than the one before
  for (int step = 0; step < 20; ++step) block.insert(block.end(), 4800, 0.02F * static_cast<float>(step + 1));
  struct Row {
    const char* name;
    std::function<void(platform::fake::FakeAudioCapture&)> hold;  // what the source does after the start answered
    std::size_t frames;
    bool ended;
  };
  const Row rows[] = {
      {"delivers late", [&](auto& source) { source.deliver_interleaved(CaptureSourceKind::Microphone, tenth); }, 1, false},
      {"delivers in blocks", [&](auto& source) { source.deliver_interleaved(CaptureSourceKind::Microphone, block); }, 20,
       false},
      {"ends mid-hold",
       [&](auto& source) {
         for (int i = 0; i < 3; ++i) source.deliver_interleaved(CaptureSourceKind::Microphone, tenth);
         source.end_stream(CaptureSourceKind::Microphone);
         EXPECT_FALSE(source.deliver_interleaved(CaptureSourceKind::Microphone, tenth));
       },
       3, true},
      {"ends before any audio", [&](auto& source) { source.end_stream(CaptureSourceKind::Microphone); }, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t before = probe.events->sent().size();
    const json started = json::parse(probe.call("start_page_microphone", json{{"use", "dictation"}, {"microphoneDeviceId", nullptr}}));
    ASSERT_TRUE(started.contains("captureId")) << started.dump();
    // Nothing was delivered yet: the answer did not wait for the source.
    EXPECT_EQ(probe.events->sent().size(), before);
    row.hold(fake);
    std::vector<std::string> told;
    std::vector<std::int16_t> middles;  // each frame's middle sample: the order the audio was heard in
    const auto sent_events = probe.events->sent();
    for (std::size_t index = before; index < sent_events.size(); ++index) {
      const auto& sent = sent_events[index];
      const json payload = json::parse(sent.payload);
      EXPECT_EQ(payload.at("captureId"), started.at("captureId"));
      told.push_back(sent.event);
      if (sent.event != kMicrophoneAudioEvent) continue;
      const auto bytes = base64_decode(payload.at("audioBase64").get<std::string>());
      ASSERT_TRUE(bytes && bytes->size() == kFrameBytes);
      const auto middle = static_cast<std::uint8_t>((*bytes)[kFrameBytes / 2]) |
                          static_cast<std::uint16_t>(static_cast<std::uint8_t>((*bytes)[kFrameBytes / 2 + 1]) << 8);
      middles.push_back(static_cast<std::int16_t>(middle));
    }
    std::vector<std::string> expected(row.frames, std::string(kMicrophoneAudioEvent));
    if (row.ended) expected.emplace_back(kMicrophoneEndedEvent);
    EXPECT_EQ(told, expected);
    EXPECT_TRUE(std::is_sorted(middles.begin(), middles.end()));
    if (row.ended) {
      json contract = contract_case("events/microphone-ended.json", "ended").at("payload");
      contract["captureId"] = started.at("captureId");
      EXPECT_EQ(json::parse(sent_events.back().payload), contract);
    }
    EXPECT_EQ(probe.call("stop_page_microphone", json{{"captureId", started.at("captureId")}}), "null");
    EXPECT_EQ(fake.live_streams(CaptureSourceKind::Microphone), 0U);
  }
}

TEST_F(AudioCommandsTest, AnswersAndHealthEventsMatchTheSharedFixtures) {
  using voro::testing::contract_case;
  const auto result = [](const char* file, const char* name) {
    return contract_case(std::string("commands/") + file, name).at("result");
  };
  EXPECT_EQ(json::parse(probe.call("native_microphone_capture_status")),
            result("native_microphone_capture_status.json", "idle"));
  fake.fail_next_open(CaptureSourceKind::Microphone, "Connection refused");
  EXPECT_EQ(json::parse(probe.call("start_native_microphone_capture", target(1))),
            result("native_microphone_capture_status.json", "failed"));
  EXPECT_EQ(json::parse(probe.call("start_native_microphone_capture", target(1))),
            result("native_microphone_capture_status.json", "active"));
  ASSERT_EQ(probe.call("stop_native_microphone_capture", target(1)), "null");

  EXPECT_EQ(json::parse(probe.call("system_audio_capture_status")), result("system_audio_capture_status.json", "idle"));
  EXPECT_EQ(json::parse(probe.call("start_system_audio_capture", target(1))),
            result("system_audio_capture_status.json", "active"));
  ASSERT_EQ(probe.call("stop_system_audio_capture", target(1)), "null");
  fake.set_capture_access(false);
  fake.set_output_devices(platform::OutputDevices{});
  EXPECT_EQ(json::parse(probe.call("start_system_audio_capture", target(1))),
            result("system_audio_capture_status.json", "no_backend"));
  fake.set_capture_access(true);
  fake.set_output_devices(platform::OutputDevices{{{"speakers", "Speakers", 2}}, "speakers"});
  ASSERT_EQ(json::parse(probe.call("start_system_audio_capture", with(target(1), "platform", "facetime")))["backend"],
            "core_audio_tap");
  ASSERT_EQ(probe.call("stop_system_audio_capture", target(1)), "null");
  EXPECT_EQ(json::parse(probe.call("system_audio_capture_status")),
            result("system_audio_capture_status.json", "stopped"));

  // Each health event as the web interface receives it.
  const std::string call = "6f1c2b9e-4d1a-4c53-9a8e-1f2b3c4d5e6f";
  const auto event = [](const char* name) {
    return contract_case("events/call-audio-status.json", name).at("payload");
  };
  const std::string mic = "voro_test_mic";
  const std::string mic_name = "Sine source at 440 Hz";
  const std::vector<std::pair<CaptureHealthEvent, const char*>> rows{
      {{call, 1, Lane::Rep, HealthKind::FirstPcm, "screen_capture_kit_microphone", mic, mic_name}, "rep_first_pcm_with_device"},
      {{call, 1, Lane::Rep, HealthKind::CallbackGap, "screen_capture_kit_microphone", mic, mic_name},
       "rep_callback_gap"},
      {{call, 1, Lane::Rep, HealthKind::CallbackRecovered, "screen_capture_kit_microphone", mic, mic_name},
       "rep_callback_recovered"},
      {{call, 1, Lane::Customer, HealthKind::FirstPcm, "core_audio_tap", std::nullopt, std::nullopt},
       "customer_first_pcm"},
      {{"c/1", 3, Lane::Customer, HealthKind::LaneSilent, "screen_capture_kit", std::nullopt, std::nullopt},
       "guest_lane_silent"},
      {{"c/1", 3, Lane::Customer, HealthKind::LaneSound, "screen_capture_kit", std::nullopt, std::nullopt},
       "guest_lane_sound"},
  };
  for (const auto& [health, name] : rows) EXPECT_EQ(capture_health_payload(health), event(name)) << name;
  EXPECT_EQ(capture_start_failed_payload(CallStreamTarget{call, 4, 1}), event("customer_capture_start_failed"));
}

}  // namespace
}  // namespace voro::audio
