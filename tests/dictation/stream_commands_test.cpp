#include "dictation/stream_commands.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ipc/runtime_spawner.h"
#include "raw_http_server.h"
#include "support/command_probe.h"
#include "session/session_fixture.h"
#include "session/session_hooks.h"

namespace voro::dictation {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeSocket;
using testing::FrameKind;
using testing::RawHttpServer;

constexpr const char* kInterrupted =
    R"(error: "Live dictation was interrupted. Voro will retry with its batch fallback.")";
constexpr const char* kClosed = R"(error: "dictation stream closed")";
constexpr const char* kUnknownId = "0b2c8d1e-4f5a-4b6c-9d7e-8f9a0b1c2d3e";

// The four commands on a real runtime (its clock moved by hand) against the local service.
class DictationStreamTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    client::remember_session_token(account_token(clock, 3600s));
    register_dictation_stream_state(app.states);
    install_dictation_stream_hooks(app);
    register_dictation_stream_commands(commands, runtime);
  }
  // Whatever a test leaves open ends as it does at the program's exit, before the runtime goes: a connection
  // still held by a stream's task then would be torn down later, after the runtime's I/O services.
  void TearDown() override {
    EXPECT_TRUE(end_streams_at_exit(*app.states.get<DictationStreamState>(), 60s));
    SessionServiceTest::TearDown();
  }

  // Dispatches; the future holds the answer as text ("error: " and the error's JSON for a failure).
  std::shared_future<std::string> send(std::string name, json args = json::object()) {
    auto answer = std::make_shared<std::promise<std::string>>();
    std::shared_future<std::string> done = answer->get_future().share();
    commands.dispatch(ipc::Invocation{std::move(name), std::move(args), ipc::CallingWindow{"notch"},
                                      [answer](ipc::Answer reply) { answer->set_value(testing::answer_text(reply)); }});
    return done;
  }
  std::string call(std::string name, json args = json::object()) {
    auto answer = send(std::move(name), std::move(args));
    EXPECT_EQ(answer.wait_for(60s), std::future_status::ready) << "no answer";
    return answer.get();
  }
  // Moves the runtime's clock a second at a time until the answer comes.
  std::string call_as_time_passes(const std::shared_future<std::string>& answer) {
    for (int second = 0; second < 120; ++second) {
      if (answer.wait_for(20ms) == std::future_status::ready) return answer.get();
      clock.advance(1s);
      runtime.check_timers();
    }
    return "unanswered";
  }

  std::string start() {
    const std::string answer = call("voro_dictation_stream_start", {{"sampleRateHz", 16000}});
    const auto parsed = json::parse(answer, nullptr, false);
    return parsed.is_object() && parsed.contains("sessionId") ? parsed["sessionId"].get<std::string>() : answer;
  }
  std::string send_audio(const std::string& id, const std::string& base64) {
    return call("voro_dictation_stream_send_audio", {{"sessionId", id}, {"audioBase64", base64}});
  }
  // The service's dictation socket: "ready" on open unless told otherwise, then `on_frame`.
  void service_speaks(std::function<void(FakeSocket&)> on_open,
                      std::function<void(FakeSocket&, const testing::Frame&)> on_frame = {}) {
    service.on_socket(std::string(testing::kDictationPath), {std::move(on_open), std::move(on_frame)});
  }

  ManualClock clock;
  ipc::App app;
  net::Runtime runtime{{.clock = &clock}};
  ipc::RuntimeSpawner spawner{runtime};
  ipc::Dispatcher commands{app, spawner};
};

TEST_F(DictationStreamTest, RefusesBadInputBeforeLookingForAStream) {
  const std::string odd_chunk = "AAAA";                                   // 3 bytes
  const std::string largest = std::string(87'380, 'A') + "AA==";         // 65,536 bytes
  const std::string too_large = std::string(87'384, 'A');                // 65,538 bytes
  const std::string too_long = std::string(87'385, 'A');                 // refused before decoding
  const std::string chunk_error = R"(error: "invalid dictation audio chunk")";
  const struct {
    const char* command;
    json args;
    std::string answer;
  } cases[] = {
      {"voro_dictation_stream_start", {{"sampleRateHz", 7999}}, R"(error: "Dictation audio sample rate is unsupported.")"},
      {"voro_dictation_stream_start", {{"sampleRateHz", 48001}}, R"(error: "Dictation audio sample rate is unsupported.")"},
      {"voro_dictation_stream_send_audio", {{"sessionId", "not-a-uuid"}, {"audioBase64", "AAA="}},
       R"(error: "invalid dictation session")"},
      {"voro_dictation_stream_send_audio", {{"sessionId", kUnknownId}, {"audioBase64", " \n "}}, "null"},
      {"voro_dictation_stream_send_audio", {{"sessionId", kUnknownId}, {"audioBase64", "AA"}}, chunk_error},
      {"voro_dictation_stream_send_audio", {{"sessionId", kUnknownId}, {"audioBase64", "AB=="}}, chunk_error},
      {"voro_dictation_stream_send_audio", {{"sessionId", kUnknownId}, {"audioBase64", odd_chunk}}, chunk_error},
      {"voro_dictation_stream_send_audio", {{"sessionId", kUnknownId}, {"audioBase64", too_large}}, chunk_error},
      {"voro_dictation_stream_send_audio", {{"sessionId", kUnknownId}, {"audioBase64", too_long}}, chunk_error},
      {"voro_dictation_stream_send_audio", {{"sessionId", kUnknownId}, {"audioBase64", largest}}, kClosed},
      {"voro_dictation_stream_send_audio", {{"sessionId", kUnknownId}, {"audioBase64", " AAA= "}}, kClosed},
      {"voro_dictation_stream_finish", {{"sessionId", kUnknownId}}, kClosed},
      {"voro_dictation_stream_finish", {{"sessionId", "x"}}, R"(error: "invalid dictation session")"},
      {"voro_dictation_stream_cancel", {{"sessionId", "x"}}, R"(error: "invalid dictation session")"},
      {"voro_dictation_stream_cancel", {{"sessionId", kUnknownId}}, "null"},
      {"voro_dictation_stream_cancel", json::object(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.answer) << c.command << " " << c.args.dump().substr(0, 80);
  // Wrong types never reach the body.
  EXPECT_EQ(call("voro_dictation_stream_start", {{"sampleRateHz", -1}}).rfind("error: \"invalid args", 0), 0U);
  EXPECT_EQ(call("voro_dictation_stream_start", {{"sampleRateHz", "16000"}}).rfind("error: \"invalid args", 0), 0U);
  EXPECT_TRUE(service.sockets().empty());
}

TEST_F(DictationStreamTest, StartAudioFinishGivesTheTranscriptAndEmptiesTheSlot) {
  const std::string id = start();
  ASSERT_EQ(id.size(), 36U) << id;
  EXPECT_EQ(call("voro_dictation_stream_start", {{"sampleRateHz", 8000}}),
            R"(error: "a dictation stream is already active")");
  EXPECT_EQ(send_audio(id, "AQD/fw=="), "null");
  EXPECT_EQ(call("voro_dictation_stream_finish", {{"sessionId", id}}),
            R"({"text":"hello from the local voro service","path":"cloud"})");
  EXPECT_EQ(call("voro_dictation_stream_finish", {{"sessionId", id}}), kClosed);

  const auto socket = service.wait_for_socket();
  EXPECT_EQ(socket->request().header("x-voro-audio-sample-rate"), "16000");
  EXPECT_EQ(socket->request().header("authorization").value_or("").rfind("Bearer ey", 0), 0U);
  ASSERT_TRUE(socket->wait_until([](const auto& frames) { return frames.size() >= 2; }));
  const auto frames = socket->received();
  EXPECT_EQ(frames[0].kind, FrameKind::Binary);
  EXPECT_EQ(frames[0].data, std::string("\x01\x00\xff\x7f", 4));
  EXPECT_EQ(frames[1].data, R"({"type":"finish"})");
  // The slot is free for the next stream.
  EXPECT_EQ(start().size(), 36U);
}

TEST_F(DictationStreamTest, StartPassesOnWhyTheSessionNeverBecameReady) {
  struct Case {
    const char* name;
    std::function<void(FakeSocket&)> on_open;
    std::string answer;
  };
  const Case cases[] = {
      {"error before ready", [](FakeSocket& s) { s.send_json({{"type", "error"}, {"code", "busy"}, {"message", "Try later."}}); },
       R"(error: "Try later.")"},
      {"error naming a signed link",
       [](FakeSocket& s) {
         s.send_json({{"type", "error"}, {"code", "x"}, {"message", "See https://s/l?X-Amz-Signature=9f&a=1"}});
       },
       R"(error: "See https://s/l?X-Amz-Signature=[redacted]&a=1")"},
      {"closed during setup", [](FakeSocket& s) { s.close(1000, "bye"); }, R"(error: "Live dictation closed during setup.")"},
      {"early final and interim are ignored, then never ready",
       [](FakeSocket& s) {
         s.send_json({{"type", "interim"}, {"text", "he"}});
         s.send_json({{"type", "final"}});  // no text: ignored before ready
       },
       R"(error: "Live dictation connection timed out.")"},
  };
  for (const auto& c : cases) {
    service_speaks(c.on_open);
    const auto answer = send("voro_dictation_stream_start", {{"sampleRateHz", 16000}});
    EXPECT_EQ(call_as_time_passes(answer), c.answer) << c.name;
    // Nothing of the failed start stays behind.
    EXPECT_EQ(send_audio(kUnknownId, "AAA="), kClosed) << c.name;
  }
  testing::ScopedEnv nowhere("VORO_API_URL", "http://127.0.0.1:1");
  EXPECT_EQ(call("voro_dictation_stream_start", {{"sampleRateHz", 16000}}),
            R"(error: "Could not connect live dictation.")");
}

TEST_F(DictationStreamTest, SessionsThatEndOnTheirOwnLeaveNoStream) {
  const std::function<void(FakeSocket&)> endings[] = {
      [](FakeSocket& s) { s.send_json({{"type", "final"}, {"text", "early"}}); },
      [](FakeSocket& s) { s.send_json({{"type", "error"}, {"code", "x"}, {"message", "gone"}}); },
      [](FakeSocket& s) { s.send_json({{"type", "final"}}); },  // malformed while streaming
      [](FakeSocket& s) { s.send_text("not json"); },
      [](FakeSocket& s) { s.drop(); },
  };
  for (std::size_t i = 0; i < std::size(endings); ++i) {
    std::promise<FakeSocket*> opened;
    service_speaks([&](FakeSocket& s) {
      s.send_json({{"type", "ready"}});
      opened.set_value(&s);
    });
    const std::string id = start();
    ASSERT_EQ(id.size(), 36U) << id;
    endings[i](*opened.get_future().get());
    // The task empties the slot once the session has ended; then the page hears "closed".
    std::string answer;
    for (int tries = 0; tries < 6000 && answer != kClosed; ++tries) {
      answer = send_audio(id, "AAA=");
      if (answer != kClosed) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(answer, kClosed) << i;
  }
}

TEST_F(DictationStreamTest, CancelAndTheAccountBoundaryEndTheStreamAtOnce) {
  // The service never answers finish.
  service_speaks([](FakeSocket& s) { s.send_json({{"type", "ready"}}); }, [](FakeSocket&, const testing::Frame&) {});
  std::string id = start();
  const auto finishing = send("voro_dictation_stream_finish", {{"sessionId", id}});
  const auto socket = service.wait_for_socket(0);
  ASSERT_TRUE(socket->wait_until([](const auto& frames) { return testing::has_frame(frames, FrameKind::Text, R"({"type":"finish"})"); }));
  EXPECT_EQ(call("voro_dictation_stream_finish", {{"sessionId", id}}), R"(error: "dictation is already finalizing")");
  EXPECT_EQ(call("voro_dictation_stream_cancel", {{"sessionId", id}}), "null");
  EXPECT_EQ(call_as_time_passes(finishing), kInterrupted);
  EXPECT_TRUE(socket->wait_until([](const auto& frames) {
    return testing::has_frame(frames, FrameKind::Text, R"({"type":"cancel"})");
  }));

  // A finish the service never answers times out and leaves no stream.
  id = start();
  EXPECT_EQ(call_as_time_passes(send("voro_dictation_stream_finish", {{"sessionId", id}})),
            R"(error: "Live dictation finalization timed out.")");
  EXPECT_EQ(send_audio(id, "AAA="), kClosed);

  // A renewed token of the same session is adopted and the audio still reaches the service; a token of another
  // team makes the stream stale without ending it; the account boundary cancels whatever is active.
  id = start();
  client::remember_session_token(account_token(clock, 7200s));
  EXPECT_EQ(send_audio(id, "AAA="), "null");
  ASSERT_TRUE(service.wait_for_socket(2)->wait_until([](const auto& frames) {
    return testing::has_frame(frames, FrameKind::Binary, std::string(2, '\0'));
  }));
  auto other_team = testing::account_claims(clock.wall_now() + 7200s);
  other_team["team_id"] = "5b0c1f6e-2d3a-4e8f-9a7b-6c5d4e3f2a1b";
  client::remember_session_token(testing::make_test_jwt(other_team));
  EXPECT_EQ(send_audio(id, "AAA="), R"(error: "dictation session changed")");
  EXPECT_EQ(call("voro_dictation_stream_finish", {{"sessionId", id}}), R"(error: "dictation session changed")");
  client::session_hooks(app).cancel_dictation_stream(app);
  EXPECT_EQ(send_audio(id, "AAA="), kClosed);
  EXPECT_EQ(call("voro_dictation_stream_finish", {{"sessionId", id}}), kClosed);
}

TEST_F(DictationStreamTest, ExitEndsTheStreamAndGivesUpAConnectionStillOpening) {
  DictationStreamState& state = *app.states.get<DictationStreamState>();
  ASSERT_EQ(start().size(), 36U);
  EXPECT_TRUE(end_streams_at_exit(state, 60s));
  const auto socket = service.wait_for_socket(0);
  EXPECT_TRUE(testing::has_frame(socket->received(), FrameKind::Text, R"({"type":"cancel"})"));
  EXPECT_TRUE(socket->wait_ended());

  // Nor does a service that opens the socket and never says "ready": the wait for it ends with the exit, not with
  // its time limit. The pong shows the client is past the upgrade.
  service_speaks([](FakeSocket& s) { s.send_ping("up"); });
  const auto unready = send("voro_dictation_stream_start", {{"sampleRateHz", 16000}});
  const auto silent = service.wait_for_socket(1);
  ASSERT_TRUE(silent->wait_until([](const auto& frames) { return testing::has_frame(frames, FrameKind::Pong, "up"); }));
  EXPECT_TRUE(end_streams_at_exit(state, 60s));
  EXPECT_EQ(call_as_time_passes(unready), R"(error: "Live dictation ended before connecting.")");
  EXPECT_TRUE(testing::has_frame(silent->received(), FrameKind::Text, R"({"type":"cancel"})"));
  EXPECT_TRUE(silent->wait_ended());

  // A service that never answers the upgrade holds no exit.
  std::promise<void> asked;
  RawHttpServer stalled([&asked](RawHttpServer& server, int connection, const std::string&) {
    asked.set_value();
    server.hold(connection);
  });
  testing::ScopedEnv stalled_api("VORO_API_URL", stalled.url(""));
  const auto starting = send("voro_dictation_stream_start", {{"sampleRateHz", 16000}});
  asked.get_future().wait();
  EXPECT_TRUE(end_streams_at_exit(state, 60s));
  EXPECT_EQ(call_as_time_passes(starting), R"(error: "Live dictation ended before connecting.")");
}

TEST(DictationStreamUrl, RewritesOnlyTheExactSchemesAndKeepsPortAndPath) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"http://127.0.0.1:8787", "ws://127.0.0.1:8787/v1/dictation/stream"},
      {"https://api.example.com:8443/base/", "wss://api.example.com:8443/base/v1/dictation/stream"},
      {"HTTPS://api.example.com", std::nullopt},
      {"ftp://api.example.com", std::nullopt},
  };
  for (const auto& [base, url] : cases) {
    testing::ScopedEnv api("VORO_API_URL", std::string(base));
    EXPECT_EQ(stream_url(), url) << base;
  }
}

}  // namespace
}  // namespace voro::dictation
