// The demo customer voice: the service's scripted lines played into the customer lane, paced on a manual clock.

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio/audio_commands.h"
#include "base/base64.h"
#include "client/session_tokens.h"
#include "crm/demo_voice.h"
#include "ipc/runtime_spawner.h"
#include "live/call_stream_commands.h"
#include "live/call_stream_state.h"
#include "live/speaker_timeline.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"

namespace voro::crm {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr std::string_view kCallId = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
constexpr std::string_view kContactId = "6f9619ff-8b86-4011-b42d-00c04fc964ff";

Json voice_of(std::vector<Json> lines) {
  return {{"contact_name", "Jane Doe"}, {"voice_model", "demo-voice"}, {"lines", std::move(lines)}};
}
Json line_of(std::size_t bytes) { return {{"text", "Hello"}, {"audio_base64", base64_encode(std::string(bytes, 'a'))}}; }

class DemoVoiceTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    client::remember_session_token(account_token(clock, 3600s));
    live::register_call_stream_states(app.states);
    register_demo_voice_command(commands, runtime);
  }

  // The stream as the web interface left it, its queue read by the test.
  void record_stream(std::uint64_t generation) {
    auto [sender, receiver] = net::make_bounded_channel<live::StreamOutbound>(live::kOutboundCapacity);
    outbound.emplace(std::move(receiver));
    auto& stream = *app.states.get<live::CallStreamState>();
    std::lock_guard lock(stream.mutex);
    stream.call_id = std::string(kCallId);
    stream.auth_generation = 1;
    stream.stream_generation = generation;
    stream.outbound.emplace(std::move(sender));
    stream.processing_enabled = true;
  }
  void end_stream() {
    auto& stream = *app.states.get<live::CallStreamState>();
    std::lock_guard lock(stream.mutex);
    (void)live::idle_reset(stream);
  }

  std::shared_future<std::string> play(std::uint64_t generation = 1) {
    auto answered = std::make_shared<std::promise<std::string>>();
    commands.dispatch({"play_demo_customer_voice",
                       Json{{"contactId", kContactId}, {"callId", kCallId}, {"streamGeneration", generation}},
                       {"notch"},
                       [answered](ipc::Answer answer) { answered->set_value(testing::answer_text(answer)); }});
    return answered->get_future().share();
  }
  // The next frame the player queued: its lane and size.
  std::pair<int, std::size_t> next_frame() {
    auto next = runtime.block_on([this] { return outbound->receive(); });
    if (!next.item) return {-1, 0};
    const auto* frame = std::get_if<live::OutboundAudio>(&*next.item);
    if (frame == nullptr) return {-2, 0};
    return {frame->lane, frame->pcm.size()};
  }
  // Waits until the player sleeps on the clock.
  bool armed() const {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      if (runtime.pending_timers() > 0) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    runtime.check_timers();
  }
  // Moves the clock whenever the player sleeps, until it answers.
  std::string finish(const std::shared_future<std::string>& answer) {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      if (answer.wait_for(1ms) == std::future_status::ready) return answer.get();
      if (runtime.pending_timers() > 0) advance(100ms);
    }
    return "unanswered";
  }

  ManualClock clock;
  net::Runtime runtime{net::RuntimeOptions{.clock = &clock}};
  ipc::RuntimeSpawner spawner{runtime};
  ipc::App app;
  ipc::Dispatcher commands{app, spawner};
  std::optional<live::OutboundReceiver> outbound;
};

TEST_F(DemoVoiceTest, LinesArePlayedAsCustomerChunksPacedLikeLiveAudio) {
  record_stream(1);
  Json first = line_of(8000);
  first["audio_base64"] = " " + first["audio_base64"].get<std::string>() + "\n";  // trimmed before decoding
  service.script_json("POST", std::string(kDemoVoicePath), 200, voice_of({first, Json::array({"Bye", base64_encode(std::string(3200, 'b'))})}));
  const auto answer = play();

  EXPECT_EQ(next_frame(), std::make_pair(1, std::size_t{3200}));
  ASSERT_TRUE(armed());
  advance(99ms);
  EXPECT_EQ(runtime.pending_timers(), 1u);  // 100 ms after each chunk
  advance(1ms);
  EXPECT_EQ(next_frame(), std::make_pair(1, std::size_t{3200}));
  ASSERT_TRUE(armed());
  advance(100ms);
  EXPECT_EQ(next_frame(), std::make_pair(1, std::size_t{1600}));
  ASSERT_TRUE(armed());
  advance(100ms);
  ASSERT_TRUE(armed());
  advance(899ms);
  EXPECT_EQ(runtime.pending_timers(), 1u);  // 900 ms between lines
  advance(1ms);
  EXPECT_EQ(next_frame(), std::make_pair(1, std::size_t{3200}));
  ASSERT_TRUE(armed());
  advance(100ms);
  EXPECT_EQ(answer.get(), "null");  // no pause after the last line

  const auto requests = service.requests_to("POST", kDemoVoicePath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Json::parse(requests[0].body), (Json{{"contact_id", kContactId}}));
}

TEST_F(DemoVoiceTest, EndsAndErrors) {
  struct Row {
    const char* name;
    std::uint16_t status;
    Json answer;
    std::string expected;
    std::size_t frames;
  };
  const std::vector<Row> rows = {
      {"no lines", 200, voice_of({}), "null", 0},
      {"not a voice", 200, Json{{"lines", Json::array()}}, R"(error: "missing field `contact_name`")", 0},
      {"lines not a list", 200, Json{{"contact_name", "J"}, {"voice_model", "m"}, {"lines", 5}}, "", 0},
      {"bad second line", 200, voice_of({line_of(3200), {{"text", "x"}, {"audio_base64", "not base64!"}}}),
       R"(error: "invalid demo voice audio: not standard base64 with its padding")", 1},
      {"empty audio", 200, voice_of({{{"text", "..."}, {"audio_base64", ""}}}), "null", 0},
      {"service refuses", 500, Json{{"error", "voice unavailable"}}, R"(error: "{\"error\":\"voice unavailable\"}")", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    record_stream(1);
    service.script_json("POST", std::string(kDemoVoicePath), row.status, row.answer);
    const std::string answered = finish(play());
    if (row.expected.empty()) {
      EXPECT_TRUE(answered.starts_with("error: ")) << answered;
    } else {
      EXPECT_EQ(answered, row.expected);
    }
    end_stream();  // closes the queue once drained
    std::size_t frames = 0;
    while (next_frame().first == 1) ++frames;
    EXPECT_EQ(frames, row.frames);
  }
}

TEST_F(DemoVoiceTest, AStaleOrStoppedStreamEndsPlayback) {
  record_stream(2);
  EXPECT_EQ(finish(play(1)), R"(error: "call stream scope changed")");
  EXPECT_TRUE(service.requests_to("POST", kDemoVoicePath).empty());

  // Stopped while the first line plays: the second is never queued, and the answer is null.
  service.script_json("POST", std::string(kDemoVoicePath), 200, voice_of({line_of(3200), line_of(3200)}));
  const auto answer = play(2);
  EXPECT_EQ(next_frame(), std::make_pair(1, std::size_t{3200}));
  ASSERT_TRUE(armed());
  end_stream();
  EXPECT_EQ(finish(answer), "null");
  EXPECT_EQ(next_frame().first, -1);  // closed, nothing more
}

// The whole way: a stream started against the service, the voice played into it, the frames on the socket.
TEST_F(DemoVoiceTest, TheServiceReceivesTheVoiceAsCustomerFrames) {
  audio::register_audio_states(app.states);
  app.states.emplace<live::SpeakerTimeline>();
  live::register_call_stream_commands(commands, runtime);
  std::promise<std::string> started;
  commands.dispatch({"live_call_stream_start", Json{{"callId", kCallId}}, {"notch"},
                     [&](ipc::Answer answer) { started.set_value(testing::answer_text(answer)); }});
  ASSERT_TRUE(started.get_future().get().starts_with(R"({"active":true)"));
  auto socket = service.wait_for_socket();
  ASSERT_TRUE(socket);

  service.script_json("POST", std::string(kDemoVoicePath), 200, voice_of({line_of(8000)}));
  EXPECT_EQ(finish(play(1)), "null");
  ASSERT_TRUE(socket->wait_until([](const auto& frames) {
    std::vector<std::size_t> customer;
    for (const auto& frame : frames) {
      if (frame.kind == testing::FrameKind::Binary && !frame.data.empty() && frame.data[0] == '\x01') {
        customer.push_back(frame.data.size());
      }
    }
    return customer == std::vector<std::size_t>{3201, 3201, 1601};
  }));
}

}  // namespace
}  // namespace voro::crm
