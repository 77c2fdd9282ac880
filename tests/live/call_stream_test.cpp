// The live call stream end to end: the real dispatcher and runtime, the stream commands, the connection task and
// the local Voro service's call socket.

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio/audio_commands.h"
#include "client/session_tokens.h"
#include "ipc/runtime_spawner.h"
#include "live/call_stream_commands.h"
#include "live/call_stream_state.h"
#include "live/speaker_timeline.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/recording_event_emitter.h"
#include "session/account_boundary.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"

namespace voro::live {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using platform::CaptureSourceKind;
using testing::FrameKind;

constexpr std::string_view kCallId = "6f1c2b9e-4d1a-4c53-9a8e-1f2b3c4d5e6f";  // the contract cases' call
constexpr std::string_view kIdle =
    R"({"active":false,"call_id":null,"stream_generation":null,"processing_enabled":false,"signals_enabled":false})";

bool has_text(const std::vector<testing::Frame>& frames, const Json& message) {
  return testing::has_frame(frames, FrameKind::Text, message.dump());
}

// A binary frame of one lane: the lane byte, then a tenth of a second of 16 kHz 16-bit audio, silent or not.
bool has_lane_frame(const std::vector<testing::Frame>& frames, char lane, bool silent) {
  for (const auto& frame : frames) {
    if (frame.kind != FrameKind::Binary || frame.data.size() != 3201 || frame.data[0] != lane) continue;
    const bool all_zero = frame.data.find_first_not_of('\0', 1) == std::string::npos;
    if (all_zero == silent) return true;
  }
  return false;
}

class CallStreamTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    app.events = events;
    audio::register_audio_states(app.states);
    audio::register_audio_commands(commands, {capture, capture_clock, runtime});
    const platform::InputDevice microphone{"built-in", "Built-in Microphone", true};
    capture.set_input_devices({microphone});
    capture.set_default_input(microphone);
    register_call_stream_states(app.states);
    app.states.emplace<SpeakerTimeline>();
    install_call_stream_session_hooks(app);
    register_call_stream_commands(commands, runtime);
    client::remember_session_token(account_token(system_clock(), 3600s));
  }

  std::string call(std::string name, Json args = Json::object()) {
    std::promise<std::string> answered;
    commands.dispatch({std::move(name), std::move(args), {"notch"},
                       [&](ipc::Answer answer) { answered.set_value(testing::answer_text(answer)); }});
    return answered.get_future().get();
  }
  Json target(std::uint64_t generation) const { return {{"callId", kCallId}, {"streamGeneration", generation}}; }
  Json with(Json args, std::uint64_t generation) const {
    args.update(target(generation));
    return args;
  }
  std::size_t count_events(std::string_view name) const {
    std::size_t count = 0;
    for (const auto& sent : events->sent()) count += sent.event == name ? 1U : 0U;
    return count;
  }
  // Polls for what the runtime does on its own threads; the deadline is a safety net only.
  static bool eventually(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  bool wait_for_event(std::string_view name, std::size_t count = 1) const {
    return eventually([&] { return count_events(name) >= count; });
  }
  // The command answers what its contract case says.
  void expect_case(const std::string& command, const std::string& name) {
    const Json expected = testing::contract_case("commands/" + command + ".json", name);
    const std::string answer = call(command, expected["args"]);
    if (expected.contains("error")) {
      EXPECT_EQ(answer, "error: " + expected["error"].dump()) << command << "#" << name;
    } else {
      EXPECT_EQ(Json::parse(answer), expected["result"]) << command << "#" << name;
    }
  }
  bool wait_idle() {
    return eventually([&] { return call("live_call_stream_status") == kIdle; });
  }

  // Both captures stopped: a stream's teardown stops them after its socket ended.
  bool wait_captures_stopped() {
    return eventually([&] {
      return call("native_microphone_capture_status").find(R"("active":false)") != std::string::npos &&
             call("system_audio_capture_status").find(R"("active":false)") != std::string::npos;
    });
  }

  // The captures' device and clock outlive the application: a stopped capture releases its device on a thread of
  // its own, still reporting to the stream's sinks in the application's states, which the release wait protects.
  ManualClock capture_clock;
  platform::fake::FakeAudioCapture capture;
  std::shared_ptr<platform::fake::RecordingEventEmitter> events =
      std::make_shared<platform::fake::RecordingEventEmitter>();
  ipc::App app;
  struct ReleaseWait {
    platform::fake::FakeAudioCapture& capture;
    ~ReleaseWait() { capture.wait_until_released(); }
  } release_wait{capture};
  net::Runtime runtime;
  ipc::RuntimeSpawner spawner{runtime};
  ipc::Dispatcher commands{app, spawner};
};

TEST_F(CallStreamTest, AStreamCarriesBothCapturesAndControlsOutAndEventsBackAndStopsWithoutItsStopMessage) {
  EXPECT_EQ(call("live_call_stream_status"), kIdle);
  // The braced upper-case form is accepted; the address gets the plain lower-case form.
  const std::string braced = "{6F1C2B9E-4D1A-4C53-9A8E-1F2B3C4D5E6F}";
  EXPECT_EQ(call("live_call_stream_start", {{"callId", braced}, {"signalsEnabled", true}}),
            fmt::format(R"({{"active":true,"call_id":"{}","stream_generation":1,"processing_enabled":true,)"
                        R"("signals_enabled":false}})",
                        braced));
  auto socket = service.wait_for_socket();
  ASSERT_TRUE(socket);
  EXPECT_EQ(socket->request().path, fmt::format("/v1/calls/{}/stream", kCallId));
  EXPECT_EQ(socket->request().header("x-voro-signals-enabled"), "false");
  EXPECT_EQ(call("live_call_stream_stop", {{"callId", braced}, {"streamGeneration", 1}}), "null");
  ASSERT_TRUE(socket->wait_ended());
  ASSERT_TRUE(wait_idle());

  EXPECT_EQ(call("live_call_stream_start", {{"callId", kCallId}}),
            fmt::format(R"({{"active":true,"call_id":"{}","stream_generation":2,"processing_enabled":true,)"
                        R"("signals_enabled":false}})",
                        kCallId));
  socket = service.wait_for_socket(1);
  ASSERT_TRUE(socket);
  EXPECT_EQ(call("live_call_stream_set_processing_enabled", with({{"enabled", true}}, 2)), "null");
  ASSERT_TRUE(socket->wait_until([](const auto& frames) {
    return has_text(frames, {{"type", "ping"}}) && has_text(frames, {{"enabled", true}, {"type", "call_processing"}}) &&
           has_text(frames, {{"enabled", false}, {"type", "signal_delivery"}});
  }));

  for (const char* source : {"rep", "customer"}) {
    socket->send_json({{"type", "audio_status"}, {"source", source}, {"stage", "transcription"},
                       {"status", "active"}, {"installed", true}, {"sample_rate", 16000}});
  }
  EXPECT_EQ(call("live_call_stream_wait_transcription_ready", target(2)), "null");
  EXPECT_EQ(count_events("voro://call-audio-status"), 2u);

  // The device's audio reaches both lanes through the captures: the microphone on lane 0, the call on lane 1.
  const std::string microphone = call("start_native_microphone_capture", target(2));
  EXPECT_NE(microphone.find(R"("active":true)"), std::string::npos) << microphone;
  const std::string call_audio = call("start_system_audio_capture", target(2));
  EXPECT_NE(call_audio.find(R"("active":true)"), std::string::npos) << call_audio;
  // 100 ms at the devices' 48 kHz: a quiet microphone and a call that is heard, so each lane shows its source.
  const std::vector<float> quiet(4800, 0.0F);
  const std::vector<float> heard(4800, 0.25F);
  // The microphone lane holds its two newest frames back, so a few tenths go in before one comes out.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(capture.deliver_interleaved(CaptureSourceKind::Microphone, quiet));
    ASSERT_TRUE(capture.deliver_interleaved(CaptureSourceKind::SystemAudio, heard));
  }
  ASSERT_TRUE(socket->wait_until([](const auto& frames) {
    return has_lane_frame(frames, '\0', true) && has_lane_frame(frames, '\1', false);
  }));
  EXPECT_FALSE(has_lane_frame(socket->received(), '\0', false));

  socket->send_json({{"type", "pong"}});
  socket->send_json({{"type", "capture_integrity_ack"}, {"request_id", "not-a-uuid"}});
  socket->send_text("not json");
  socket->send_binary("\x02\x03");
  socket->send_json({{"type", "transcript"}, {"id", "s1"}, {"speaker", "customer"}, {"speaker_index", 1},
                     {"speaker_spans", Json::array()}, {"text", "hello there"}, {"started_at_ms", 1200},
                     {"is_final", true}});
  ASSERT_TRUE(wait_for_event("voro://transcript-segment"));
  EXPECT_EQ(call("live_call_stream_report_customer_capture_unavailable", target(2)), "null");

  EXPECT_EQ(call("live_call_stream_stop", target(2)), "null");
  ASSERT_TRUE(socket->wait_ended());
  EXPECT_TRUE(testing::has_frame(socket->received(), FrameKind::Close, ""));
  EXPECT_FALSE(has_text(socket->received(), {{"type", "stop"}}));
  EXPECT_EQ(call("live_call_stream_status"), kIdle);
  EXPECT_EQ(count_events("voro://call-stream-ended"), 0u);
  EXPECT_EQ(call("native_microphone_capture_status"), R"({"active":false,"reason":null})");
  EXPECT_NE(call("system_audio_capture_status").find(R"("active":false)"), std::string::npos);
}

TEST_F(CallStreamTest, TheCommandsAnswerTheirContractCases) {
  expect_case("live_call_stream_status", "idle");
  expect_case("live_call_stream_start", "started");
  auto socket = service.wait_for_socket();
  ASSERT_TRUE(socket);
  for (const char* source : {"rep", "customer"}) {
    socket->send_json({{"type", "audio_status"}, {"source", source}, {"stage", "transcription"},
                       {"status", "active"}, {"installed", true}, {"sample_rate", 16000}});
  }
  const std::pair<const char*, const char*> cases[] = {
      {"live_call_stream_wait_transcription_ready", "ready"},
      {"live_call_stream_wait_transcription_ready", "bad_lane"},
      {"live_call_stream_set_processing_enabled", "on"},
      {"live_call_stream_set_signals_enabled", "set"},
      {"live_call_stream_set_rep_sample_rate", "set"},
      {"live_call_stream_set_rep_sample_rate", "bad_focus"},
      {"live_call_stream_send_audio", "sent"},
      {"live_call_stream_send_audio", "not_base64"},
      {"live_call_stream_signal_feedback", "sent"},
      {"live_call_stream_report_customer_capture_unavailable", "saved"},
      {"live_call_stream_report_customer_capture_unavailable", "scope_changed"},
      {"live_call_stream_set_processing_enabled", "off"},
      {"live_call_stream_wait_transcription_ready", "paused"},
      {"live_call_stream_stop", "stopped"},
      {"live_call_stream_stop", "scope_changed"},
      {"live_call_stream_status", "idle"},
  };
  for (const auto& [command, name] : cases) expect_case(command, name);
}

// The ways a running stream ends: the client closes the socket itself only when it ends the stream, never says
// "stop" when the stream was taken from it first, and tells the web interface only of ends the service caused.
// Every end stops the stream's captures.
TEST_F(CallStreamTest, EachEndOfAStreamClosesStopsItsCapturesAndTellsTheWebInterfaceAsItShould) {
  struct End {
    const char* name;
    std::function<void(testing::FakeSocket&, const Json& target)> end;
    bool client_closes;
    std::optional<Json> ended_error;  // the ended event's "error"; none: no event
  };
  const Json interrupted = "Live transcription connection was interrupted. Retry to reconnect.";
  // The stop signal of a stream whose state was cleared without firing it, kept until the next stream starts.
  std::optional<net::OneShotSender<StopRequest>> unfired_stop;
  const End ends[] = {
      {"the stop command", [this](auto&, const Json& target) {
         EXPECT_EQ(call("live_call_stream_stop", target), "null");
       }, true, std::nullopt},
      {"a close from the service", [](auto& socket, const Json&) { socket.close(1000, "done"); }, false, nullptr},
      {"the service's connection breaks", [](auto& socket, const Json&) { socket.drop(); }, false, interrupted},
      {"a frame cut off", [](auto& socket, const Json&) { socket.drop_mid_frame(); }, false, interrupted},
      // The queue ends before the stop signal fires: the stop command and an account boundary clear the state
      // first, and the stream may see its queue end before the signal.
      {"the state cleared before the stop signal fires", [this, &unfired_stop](auto&, const Json&) {
         const auto state = app.states.get<CallStreamState>();
         ReleasedStream released;
         {
           std::lock_guard lock(state->mutex);
           released = idle_reset(*state);
         }
         unfired_stop = std::move(released.stop_signal);
       }, true, std::nullopt},
      // Last: the session it leaves behind starts no further stream.
      {"an account boundary", [this](auto&, const Json&) {
         EXPECT_TRUE(client::prepare_account_boundary(app));
       }, true, std::nullopt},
  };
  // A service that answers nothing: its pong could reach the client after a row cleared the state, and a message
  // that arrives then ends the stream without a close frame, which is not what these rows are about.
  service.on_socket(std::string(testing::kCallStreamPattern),
                    {nullptr, [](testing::FakeSocket&, const testing::Frame&) {}});
  std::uint64_t generation = 0;
  for (const End& row : ends) {
    SCOPED_TRACE(row.name);
    const std::size_t ended_before = count_events("voro://call-stream-ended");
    ASSERT_NE(call("live_call_stream_start", {{"callId", kCallId}}).find(R"("active":true)"), std::string::npos);
    auto socket = service.wait_for_socket(generation++);
    ASSERT_TRUE(socket);
    ASSERT_TRUE(socket->wait_until([](const auto& frames) { return has_text(frames, {{"type", "ping"}}); }));
    ASSERT_NE(call("start_native_microphone_capture", target(generation)).find(R"("active":true)"), std::string::npos);
    ASSERT_NE(call("start_system_audio_capture", target(generation)).find(R"("active":true)"), std::string::npos);

    row.end(*socket, target(generation));
    ASSERT_TRUE(socket->wait_ended());
    if (row.ended_error) {
      ASSERT_TRUE(wait_for_event("voro://call-stream-ended", ended_before + 1));
      EXPECT_EQ(Json::parse(events->sent().back().payload),
                (Json{{"call_id", kCallId}, {"stream_generation", generation}, {"error", *row.ended_error}}));
    }
    ASSERT_TRUE(wait_idle());
    if (row.client_closes) {
      EXPECT_TRUE(testing::has_frame(socket->received(), FrameKind::Close, ""));
    }
    EXPECT_FALSE(has_text(socket->received(), {{"type", "stop"}}));
    EXPECT_EQ(count_events("voro://call-stream-ended"), ended_before + (row.ended_error ? 1 : 0));
    ASSERT_TRUE(wait_captures_stopped());
    EXPECT_EQ(call("native_microphone_capture_status"), R"({"active":false,"reason":null})");
    EXPECT_NE(call("system_audio_capture_status").find(R"("active":false)"), std::string::npos);
    EXPECT_EQ(call("live_call_stream_stop", target(generation)), R"(error: "call stream scope changed")");
  }
}

TEST_F(CallStreamTest, ARefusedConnectionLeavesNoStreamAndBadArgumentsAreRefused) {
  service.script_json("GET", fmt::format("/v1/calls/{}/stream", kCallId), 403, {{"error", "no"}});
  const std::string refused = call("live_call_stream_start", {{"callId", kCallId}});
  EXPECT_TRUE(refused.starts_with(R"(error: "secure call stream connection failed: )")) << refused;
  EXPECT_EQ(refused.find("Bearer"), std::string::npos);
  EXPECT_EQ(call("live_call_stream_status"), kIdle);

  ASSERT_NE(call("live_call_stream_start", {{"callId", kCallId}}).find(R"("stream_generation":2)"), std::string::npos);
  struct Case {
    const char* command;
    Json args;
    const char* answer;
  };
  const Case cases[] = {
      {"live_call_stream_start", {{"callId", "call-1"}}, R"(error: "invalid call id")"},
      {"live_call_stream_start", {{"callId", kCallId}}, R"(error: "a call stream is already active")"},
      {"live_call_stream_stop", target(1), R"(error: "call stream scope changed")"},
      {"live_call_stream_send_audio", with({{"audioBase64", "AAECAw"}}, 2),
       R"(error: "invalid audio chunk: not standard base64 with its padding")"},
      {"live_call_stream_send_audio", with({{"audioBase64", "   "}}, 2), "null"},
      {"live_call_stream_send_audio", with({{"audioBase64", std::string(8 << 20, 'A')}}, 2),
       R"(error: "invalid audio chunk: larger than 1048576 bytes")"},
      {"live_call_stream_send_audio", with({{"audioBase64", "AAAA"}}, 1), R"(error: "call stream scope changed")"},
      {"live_call_stream_wait_transcription_ready", with({{"source", "Rep"}}, 2),
       R"(error: "unsupported transcription lane")"},
      {"live_call_stream_set_rep_sample_rate", with({{"sampleRate", 0}, {"voiceFocus", "far field"}}, 2),
       R"(error: "unsupported Voice Focus profile")"},
      {"live_call_stream_set_rep_sample_rate", with({{"sampleRate", 0}, {"voiceFocus", " Far-Field "}}, 2), "null"},
      {"live_call_stream_signal_feedback", with({{"signalId", "s"}, {"outcome", "Dismissed"}}, 1), "null"},
      {"live_call_stream_set_processing_enabled", with({{"enabled", false}}, 2), "null"},
      {"live_call_stream_wait_transcription_ready", target(2), R"(error: "call transcription is paused")"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.answer) << c.command << " " << c.args.dump();
  auto socket = service.sockets().back();
  ASSERT_TRUE(socket->wait_until([](const auto& frames) {
    return has_text(frames, {{"sample_rate", 0}, {"source", "rep"}, {"type", "audio_config"}, {"voice_focus", "far-field"}});
  }));
  EXPECT_EQ(call("live_call_stream_stop", target(2)), "null");
}

}  // namespace
}  // namespace voro::live
