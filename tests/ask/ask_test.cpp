#include "ask/ask.h"

#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ask/transcribe.h"
#include "ask/vision.h"
#include "base/base64.h"
#include "client/session_tokens.h"
#include "platform/fake/fake_screen_capture.h"
#include "protocol/json/record.h"
#include "session/session_fixture.h"
#include "support/temp_dir.h"
#include "support/test_jwt.h"

namespace voro::ask {
namespace {

using namespace std::chrono_literals;

TEST(AskCommandErrorTest, EveryClientErrorHasItsRow) {
  protocol::ApiErrorResponse with_ids{"Service busy", std::nullopt, "req_1", "trace_1", std::nullopt};
  protocol::ApiErrorResponse coded{"Slow down", "rate_limited", std::nullopt, "trace_2", std::nullopt};
  protocol::ApiErrorResponse missing_route{
      "Voro server route not found (/v1/complete) — restart the Voro service after updating", std::nullopt, std::nullopt,
      std::nullopt, std::nullopt};
  struct Case {
    client::ClientError error;
    AskCommandError expected;
  };
  const Case cases[] = {
      {client::HttpFailure{"timed out", true, true},
       {"Voro took too long to answer. Try again.", "ask_timeout", true, {}}},
      {client::HttpFailure{"refused", true, false},
       {"Voro cannot reach the server. Check your connection and try again.", "ask_network", true, {}}},
      {client::HttpFailure{"error decoding response body", false, false},
       {"Voro could not complete that request. Try again.", "ask_network", true, {}}},
      {client::SessionError{client::SessionError::Kind::Keychain, "locked"},
       {"Your session needs to be refreshed. Sign in again.", "session_expired", false, {}}},
      {client::NotAuthenticated{}, {"Sign in to continue.", "not_authenticated", false, {}}},
      {client::ApiFailure{503, with_ids}, {"Service busy", "ask_http_503", true, "req_1"}},
      {client::ApiFailure{429, coded}, {"Slow down", "rate_limited", true, "trace_2"}},
      {client::ApiFailure{404, missing_route},
       {"Voro server route not found (/v1/complete) — restart the Voro service after updating", "ask_http_404", false, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(AskCommandError::from(c.error), c.expected) << c.error.text();
  EXPECT_EQ(protocol::json::to_text(AskCommandError::from(client::NotAuthenticated{})),
            R"({"message":"Sign in to continue.","code":"not_authenticated","retryable":false})");
}

TEST(AskTextTest, TextsAreCutByCharacters) {
  const std::string multibyte(8000 * 3, 'x');
  std::string euros;
  for (int i = 0; i < 8000; ++i) euros += "€";
  EXPECT_EQ(truncate_text(std::string(8000, 'a'), 8000), std::string(8000, 'a'));
  EXPECT_EQ(truncate_text(std::string(8001, 'a'), 8000), std::string(8000, 'a') + "…");
  EXPECT_EQ(truncate_text(euros, 8000), euros) << "8,000 three-byte characters are not cut";
  EXPECT_EQ(truncate_text(euros + "€", 8000), euros + "…");
  EXPECT_EQ(truncate_text(std::nullopt, 8000), std::nullopt);
}

TEST(AskTextTest, MessagesKeepTheLastSixTurnsThatHaveBothSides) {
  std::vector<AskConversationTurn> turns;
  for (int i = 1; i <= 8; ++i) turns.push_back({"q" + std::to_string(i), i >= 7 ? "  " : "a" + std::to_string(i)});
  const auto messages = build_ask_messages(turns, "  next  ");
  std::vector<std::string> contents;
  for (const auto& m : messages) contents.push_back(m.content);
  EXPECT_EQ(contents, (std::vector<std::string>{"q3", "a3", "q4", "a4", "q5", "a5", "q6", "a6", "next"}));
  EXPECT_EQ(messages.front().role, protocol::MessageRole::kUser);
  EXPECT_EQ(messages[1].role, protocol::MessageRole::kAssistant);

  const auto empty = build_ask_messages(std::nullopt, "");
  ASSERT_EQ(empty.size(), 1U);
  EXPECT_EQ(empty[0].content, "");
  EXPECT_EQ(build_ask_messages(std::nullopt, std::string(5000, 'q'))[0].content, std::string(4000, 'q'));

  // A turn may come as a two-string array; a turn without its answer does not read.
  EXPECT_EQ(protocol::json::parse<AskConversationTurn>(R"(["hi","hello"])")->assistant, "hello");
  EXPECT_FALSE(protocol::json::parse<AskConversationTurn>(R"({"user":"hi"})"));
  EXPECT_FALSE(protocol::json::parse<AskConversationTurn>(R"(["a","b","c"])"));
}

TEST(AskVisionTest, DeveloperToolsAndTextHeavyContextsGetNoPicture) {
  platform::fake::FakeScreenCapture screen;
  screen.show(platform::fake::solid_image(2560, 1600, 90, 120, 200));
  VisionCaptureHandle handle;
  const auto with = [](std::string app, std::size_t text_bytes) {
    return protocol::RequestContext{std::move(app), "Window", std::string(text_bytes, 't'), std::nullopt};
  };
  for (const char* app : {"Barcode Reader", "Zedge", "Visual Studio Code", "Warp"}) {
    EXPECT_EQ(capture_ask_vision(handle, screen, with(app, 10)), std::nullopt) << app;
  }
  EXPECT_EQ(capture_ask_vision(handle, screen, with("Mail", 201)), std::nullopt);
  EXPECT_EQ(screen.grabs(), 0);
  EXPECT_EQ(handle.bounds(), std::nullopt);

  const auto picture = capture_ask_vision(handle, screen, with("Mail", 200));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->media_type, "image/jpeg");
  const auto jpeg = base64_decode(picture->image_base64);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(handle.bounds(), (platform::ScreenRect{0, 0, 2560, 1600})) << "the full-resolution size is kept";

  screen.fail_grabs("cannot open display");
  EXPECT_EQ(capture_ask_vision(handle, screen, std::nullopt), std::nullopt);
  EXPECT_EQ(handle.bounds(), (platform::ScreenRect{0, 0, 2560, 1600}));
}

class AskServiceTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    client::SessionServiceTest::SetUp();
    client::remember_session_token(account_token(clock, 3600s));
    gateway.emplace(runtime, client::VoroClient::new_ephemeral(runtime));
  }
  Result<AskResponse, AskCommandError> ask(AskRequest request) {
    return runtime.block_on([&] { return complete_ask(app, *gateway, runtime, std::move(request), 45s); });
  }
  static AskRequest crm_question(std::string question) {
    AskRequest request;
    request.messages = build_ask_messages(std::nullopt, question);
    request.crm = true;
    return request;
  }

  ManualClock clock{std::chrono::system_clock::now()};
  net::Runtime runtime{{.clock = &clock}};
  ipc::App app;
  std::optional<GatewayHandle> gateway;
};

TEST_F(AskServiceTest, TheRequestCarriesTheScopeAndTheLocalOffset) {
  struct Zone {
    const char* tz;
    int offset;
  };
  for (const Zone zone : {Zone{"IST-5:30", 330}, Zone{"CET-2", 120}, Zone{"EST5", -300}}) {
    const voro::testing::ScopedEnv tz("TZ", std::string(zone.tz));
    tzset();
    service.script_json("POST", "/v1/complete", 200, {{"content", "  Three open deals.  "}});
    const auto answer = ask(crm_question("hello"));
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(protocol::json::to_text(*answer), R"({"content":"Three open deals.","guide":null})");
    const auto sent = service.requests_to("POST", "/v1/complete").back().body;
    EXPECT_EQ(sent, R"({"mode":"ask","ask_scope":"crm","messages":[{"role":"user","content":"hello"}],)"
                    R"("tz_offset_minutes":)" + std::to_string(zone.offset) + "}");
  }
  tzset();
}

TEST_F(AskServiceTest, ABlankAnswerStillFliesTheGuide) {
  std::vector<protocol::GuideTarget> flown;
  app.states.emplace<GuideFlight>(GuideFlight{[&](ipc::App&, protocol::GuideTarget target) { flown.push_back(target); }});
  service.script_json("POST", "/v1/complete", 200, {{"content", " \n "}, {"guide", {{"x", 0.25}, {"y", 0.5}}}});
  const auto answer = ask(crm_question("where?"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), AskCommandError::internal("Voro returned an empty answer. Try asking again."));
  ASSERT_EQ(flown.size(), 1U);
  EXPECT_EQ(flown[0].x, 0.25F);

  service.script_json("POST", "/v1/complete", 503, {{"error", "Service busy"}, {"request_id", "req_9"}});
  EXPECT_EQ(ask(crm_question("again")).error(), (AskCommandError{"Service busy", "ask_http_503", true, "req_9"}));
}

TEST_F(AskServiceTest, AServiceThatNeverAnswersEndsAtTheLimit) {
  net::ServerResponse silence;
  silence.action = net::ReplyAction::Silence;
  service.script("POST", "/v1/complete", silence);
  auto pending = std::async(std::launch::async, [&] { return ask(crm_question("hello")); });
  ASSERT_TRUE(service.wait_for_requests(1));
  clock.advance(45s);
  runtime.check_timers();
  EXPECT_EQ(pending.get().error(), AskCommandError::timeout());
}

TEST_F(AskServiceTest, TranscriptionSendsTheClipAsReceivedWithinTheLimit) {
  const auto transcribe = [&](std::string audio) {
    return runtime.block_on([&] { return transcribe_audio(app, *gateway, runtime, audio); });
  };
  // The limit counts the trimmed text; the text is sent as received.
  const std::string largest = "  " + std::string(kMaxTranscribeBase64Bytes, 'A') + "\n";
  EXPECT_EQ(transcribe(std::string(kMaxTranscribeBase64Bytes + 1, 'A')).error(), "Dictation audio is limited to 6 MB");
  EXPECT_TRUE(service.requests_to("POST", "/v1/transcribe").empty());
  service.script_json("POST", "/v1/transcribe", 200, {{"text", "hello there"}, {"path", "cloud"}});
  const auto heard = transcribe(largest);
  ASSERT_TRUE(heard) << heard.error();
  EXPECT_EQ(protocol::json::to_text(*heard), R"({"text":"hello there","path":"cloud"})");
  const auto sent = nlohmann::json::parse(service.requests_to("POST", "/v1/transcribe").back().body);
  EXPECT_EQ(sent.at("audio_base64"), largest);
  EXPECT_EQ(sent.at("language"), "en");

  struct Case {
    std::uint16_t status;
    nlohmann::json body;
    std::string expected;
  };
  const Case cases[] = {
      {413, {{"error", "clip too long"}}, "api 413 Payload Too Large: clip too long"},
      {200, {{"text", "hi"}, {"path", "satellite"}}, "http: error decoding response body"},
      {200, {{"text", "hi"}}, "http: error decoding response body"},
  };
  for (const Case& c : cases) {
    service.script_json("POST", "/v1/transcribe", c.status, c.body);
    EXPECT_EQ(transcribe("").error(), c.expected) << c.body.dump();
  }

  client::forget_session_token();
  EXPECT_EQ(transcribe("AAAA").error(), "session expired — sign in again");
}

}  // namespace
}  // namespace voro::ask
