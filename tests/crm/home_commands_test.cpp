// The home and inbox commands against the local Voro service, as the web interface calls them: the requests they
// send, their answers, their time limits on a hand-moved clock, their log records and the attachment download.

#include "crm/home_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ask/gateway.h"
#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/log.h"
#include "client/session_tokens.h"
#include "client/voro_client.h"
#include "platform/fake/fake_file_dialog.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"
#include "support/execute_outcomes.h"
#include "support/temp_dir.h"

namespace voro::crm {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using net::ServerRequest;
using net::ServerResponse;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::string_view kDecodingText = R"(error: "http: error decoding response body")";
constexpr std::string_view kReplyNotSent = R"(error: "Reply couldn't be sent. Check Gmail and try again.")";

const Json kThread = {{"messages", Json::array()}, {"reply_to", Json::array()}, {"reply_cc", Json::array()}};

class HomeCommandsTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    register_home_commands(probe.commands, runtime, files);
  }

  void sign_in() {
    const std::string token = account_token(clock, 3600s);
    client::remember_session_token(token);
    client::SessionStore session(token, std::nullopt);
    probe.app.states.emplace<ask::GatewayHandle>(runtime,
                                                 client::VoroClient::with_session(runtime, {}, std::move(session)));
  }
  void sign_out() { probe.app.states.emplace<ask::GatewayHandle>(runtime, client::VoroClient::new_ephemeral(runtime)); }

  std::string call(std::string name, Json args = Json::object()) { return probe.call(std::move(name), std::move(args)); }

  // Starts the command, lets the service hold its answer, moves the clock past `limit` and answers what came.
  std::string call_past_limit(std::string name, Json args, std::chrono::seconds limit) {
    const auto answer = probe.send(std::move(name), std::move(args));
    std::thread loop([&] { probe.spawner.run(); });
    EXPECT_TRUE(service.wait_for_requests(1));
    clock.advance(limit - 1s);
    runtime.check_timers();
    EXPECT_FALSE(answer->has_value());
    clock.advance(1s);
    runtime.check_timers();
    loop.join();
    return answer->value_or("unanswered");
  }

  static std::string log_text() { return read_file(app_support_path("voro.log")).value_or(""); }

  ManualClock clock;
  net::Runtime runtime{{.clock = &clock}};
  platform::fake::FakeFileDialog files;
  testing::CommandProbe probe;
};

ServerResponse silence() { return ServerResponse{.action = net::ReplyAction::Silence}; }

TEST_F(HomeCommandsTest, SignedOutSendsNothing) {
  sign_out();
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"home_draft_reply", {{"emailId", "e"}, {"direction", "d"}}},
           {"inbox_download_attachment", {{"loopId", "l"}, {"gmailMessageId", "m"}, {"attachmentId", "a"}}},
           {"home_send_reply", {{"emailId", "e"}, {"body", "b"}}},
           {"inbox_ask", {{"loopId", "l"}, {"question", "q"}}},
           {"pipeline_insights", Json::object()},
       }) {
    EXPECT_EQ(call(command, args), R"(error: "not authenticated")") << command;
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(HomeCommandsTest, FrameAnswersAndFailures) {
  sign_in();
  const Json sync = {{"connected", false}, {"phase", "idle"}, {"threads_processed", 1}, {"threads_total_estimate", 2},
                     {"facts_written", 3}, {"last_sync_at", "t"}, {"surplus", "dropped"}};
  Json paused = sync;
  paused["phase"] = "paused";
  struct Case {
    std::string name;
    ServerResponse reply;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"record written anew", ServerResponse::json(200, sync),
       R"({"connected":false,"phase":"idle","threads_processed":1,"threads_total_estimate":2,"facts_written":3,)"
       R"("last_sync_at":"t"})"},
      {"unknown phase", ServerResponse::json(200, paused), std::string(kDecodingText)},
      {"empty 2xx", ServerResponse::text(200, ""), std::string(kDecodingText)},
      {"HTML 2xx", ServerResponse::html(200, "<html></html>"), std::string(kDecodingText)},
      {"empty 404", ServerResponse::text(404, ""),
       R"(error: "api 404 Not Found: Voro server route not found (/v1/email/sync-now) — restart the Voro service after )"
       R"(updating")"},
      {"blank 400", ServerResponse::text(400, "  \n "),
       R"(error: "api 400 Bad Request: Bad request to /v1/email/sync-now — check the Voro service's logs for details")"},
      {"service error record", ServerResponse::json(500, {{"error", "boom"}, {"request_id", "r"}}),
       R"(error: "api 500 Internal Server Error: boom")"},
      {"rate limited", ServerResponse::json(429, {{"error", "rate limited: try later"}}),
       R"(error: "api 429 Too Many Requests: rate limited: try later")"},
      {"240 bytes", ServerResponse::text(502, std::string(240, 'b')),
       R"(error: "api 502 Bad Gateway: )" + std::string(240, 'b') + "\""},
      {"300 bytes", ServerResponse::text(502, std::string(300, 'b')),
       R"(error: "api 502 Bad Gateway: )" + std::string(240, 'b') + "…\""},
  };
  for (const auto& c : cases) {
    service.script("POST", "/v1/email/sync-now", c.reply);
    EXPECT_EQ(call("email_sync_now"), c.answer) << c.name;
  }
  const auto seen = service.requests();
  EXPECT_EQ(seen.at(0).body, "{}");
  EXPECT_NE(seen.at(0).header("x-voro-request-id"), seen.at(1).header("x-voro-request-id"));
  EXPECT_EQ(seen.at(0).header("x-voro-trace-id"), seen.at(1).header("x-voro-trace-id"));
}

TEST_F(HomeCommandsTest, ASilentServiceEndsAtTheCommandsLimit) {
  sign_in();
  service.route("GET", "/v1/insights/pipeline", [](const ServerRequest&) { return silence(); });
  EXPECT_EQ(call_past_limit("pipeline_insights", Json::object(), 30s),
            R"(error: "Pipeline insights timed out. Check that the Voro service is running.")");
}

TEST_F(HomeCommandsTest, RequestsAndTheirBodies) {
  sign_in();
  struct Case {
    std::string command;
    Json args;
    std::string request;  // method, target and body
  };
  const std::vector<Case> cases = {
      {"home_inbox_summary", Json::object(), "POST /v1/home/inbox-summary {}"},
      {"home_morning_brief", {{"tzOffsetMinutes", -300}}, R"(POST /v1/home/morning-brief {"tz_offset_minutes":-300})"},
      {"home_draft_reply", {{"emailId", "e1"}, {"direction", ""}},
       R"(POST /v1/home/draft-reply {"email_id":"e1","direction":""})"},
      {"email_sync_status", Json::object(), "GET /v1/email/sync-status "},
      {"revival_insights", {{"ignored", 1}}, "GET /v1/insights/revival "},
      {"inbox_command_stack", Json::object(), "GET /v1/inbox/command-stack "},
      {"inbox_command_stack", {{"segment", nullptr}, {"cursor", nullptr}}, "GET /v1/inbox/command-stack "},
      {"inbox_command_stack", {{"segment", "now"}}, "GET /v1/inbox/command-stack?segment=now "},
      {"inbox_command_stack", {{"cursor", "abc"}}, "GET /v1/inbox/command-stack?cursor=abc "},
      {"inbox_command_stack", {{"segment", ""}, {"cursor", "abc"}}, "GET /v1/inbox/command-stack?segment=&cursor=abc "},
      {"inbox_command_stack", {{"segment", "now"}, {"cursor", "+=/ "}},
       "GET /v1/inbox/command-stack?segment=now&cursor=%2B%3D%2F%20 "},
      {"inbox_command_stack", {{"cursor", "-._~é"}}, "GET /v1/inbox/command-stack?cursor=-._~%C3%A9 "},
      {"inbox_needs_you", Json::object(), "GET /v1/inbox/needs-you "},
      {"inbox_thread", {{"loopId", "a/b c"}}, "GET /v1/inbox/loops/a%2Fb%20c/thread "},
      {"inbox_sync_now", Json::object(), "POST /v1/inbox/sync-now {}"},
      {"inbox_mark_unread", {{"loopId", "l?1"}}, "POST /v1/inbox/loops/l%3F1/mark-unread {}"},
      {"inbox_attention_mark_done", {{"decisionId", "d#1"}}, "POST /v1/inbox/attention/d%231/mark-done {}"},
      {"inbox_draft_reply", {{"loopId", "l1"}, {"direction", nullptr}, {"partialDraft", nullptr}},
       R"(POST /v1/inbox/draft-reply {"loop_id":"l1"})"},
      {"inbox_draft_reply", {{"loopId", "l1"}, {"direction", ""}, {"partialDraft", "Hi"}},
       R"(POST /v1/inbox/draft-reply {"loop_id":"l1","direction":"","partial_draft":"Hi"})"},
      {"inbox_ask", {{"loopId", "l1"}, {"question", "Why?"}}, R"(POST /v1/inbox/ask {"loop_id":"l1","question":"Why?"})"},
  };
  for (const auto& c : cases) {
    (void)call(c.command, c.args);
    const auto sent = service.requests().back();
    EXPECT_EQ(sent.method + " " + sent.target + " " + sent.body, c.request) << c.command << " " << c.args;
  }
}

// The pages' fake native side answers the inbox with these cases, so each must be what the command really answers
// when the service sends it: read whole (no required field missing) and written back unchanged (every default
// filled in, no optional field null). A page test cannot then pass on an inbox the program would refuse.
TEST_F(HomeCommandsTest, InboxContractsAreWhatTheCommandsAnswer) {
  sign_in();
  struct Route {
    std::string file;
    std::string method;
    std::string path;
  };
  for (const auto& route : std::vector<Route>{{"inbox_command_stack", "GET", "/v1/inbox/command-stack"},
                                              {"inbox_sync_now", "POST", "/v1/inbox/sync-now"},
                                              {"inbox_needs_you", "GET", "/v1/inbox/needs-you"}}) {
    const Json cases = testing::contract_cases("commands/" + route.file + ".json");
    for (const auto& [name, entry] : cases.items()) {
      if (!entry.contains("result")) continue;
      service.script_json(route.method, route.path, 200, entry.at("result"));
      const std::string answer = call(route.file, entry.value("args", Json::object()));
      EXPECT_EQ(Json::parse(answer, nullptr, false), entry.at("result")) << route.file << "#" << name << ": " << answer;
    }
  }
}

// A stack the reader refuses fails the command with the client's plain wording; what was wrong is in the log, with
// any credential the service's text held taken out.
TEST_F(HomeCommandsTest, ARefusedInboxIsLoggedWithItsReason) {
  const testing::ScopedEnv everything("VORO_LOG", "info");
  log::init();
  sign_in();
  Json stack = testing::contract_case("commands/inbox_command_stack.json", "answered_proposal").at("result");
  stack.erase("muted_count");
  service.script_json("GET", "/v1/inbox/command-stack", 200, stack);
  EXPECT_EQ(call("inbox_command_stack", {{"segment", "now"}}), kDecodingText);
  stack["muted_count"] = 0;
  stack["rows"][0]["loop_type"] = "schedule?access_token=s3cr3t-inbox";
  service.script_json("GET", "/v1/inbox/command-stack", 200, stack);
  EXPECT_EQ(call("inbox_command_stack", {{"segment", "now"}}), kDecodingText);

  const std::string log = log_text();
  EXPECT_THAT(log, HasSubstr("response body did not decode path=/v1/inbox/command-stack?segment=now"));
  EXPECT_THAT(log, HasSubstr("missing field `muted_count`"));
  EXPECT_THAT(log, HasSubstr("unknown variant `schedule?access_token=[redacted]"));
  EXPECT_THAT(log, Not(HasSubstr("s3cr3t-inbox")));
}

TEST_F(HomeCommandsTest, LoopActionTakesOnlyTextsFromAPayloadObject) {
  sign_in();
  service.route("POST", "/v1/inbox/loops/*/action", [](const ServerRequest&) {
    return ServerResponse::json(200, {{"ok", true}, {"extra", 1}});
  });
  const std::vector<std::pair<Json, std::string>> cases = {
      {nullptr, R"({"action":"snooze"})"},
      {Json::array({"x"}), R"({"action":"snooze"})"},
      {"text", R"({"action":"snooze"})"},
      {7, R"({"action":"snooze"})"},
      {{{"snooze_until", "2026-03-01"}, {"contact_id", 42}, {"other", "x"}},
       R"({"action":"snooze","snooze_until":"2026-03-01"})"},
      {{{"snooze_until", nullptr}, {"contact_id", "c1"}}, R"({"action":"snooze","contact_id":"c1"})"},
      {{{"snooze_until", {{"at", "t"}}}, {"contact_id", true}}, R"({"action":"snooze"})"},
  };
  for (const auto& [payload, body] : cases) {
    EXPECT_EQ(call("inbox_loop_action", {{"loopId", "l/1"}, {"action", "snooze"}, {"payload", payload}}),
              R"({"ok":true})");
    EXPECT_EQ(service.requests().back().body, body) << payload;
    EXPECT_EQ(service.requests().back().target, "/v1/inbox/loops/l%2F1/action");
  }
}

TEST_F(HomeCommandsTest, SendReply) {
  const testing::ScopedEnv everything("VORO_LOG", "info");
  log::init();
  sign_in();
  const auto sent = testing::contract_case("commands/home_send_reply.json", "sent");
  service.script_json("POST", "/v1/composio/execute", 200, {{"status", "ok"}, {"message", sent.at("result")}});
  EXPECT_EQ(call("home_send_reply", sent.at("args")), sent.at("result").dump());
  EXPECT_EQ(Json::parse(service.requests().back().body),
            (Json{{"connection_id", ""},
                  {"action", "composio_gmail_reply"},
                  {"params", {{"email_id", "loop-reply"}, {"body", "Thanks Dana — quote attached."},
                              {"to", {"dana@acme.com"}}, {"cc", nullptr}, {"bcc", nullptr}}}}));

  (void)call("home_send_reply", {{"emailId", "e"}, {"body", "b"}, {"to", Json::array()}, {"attachmentTokens", {"t1"}}});
  EXPECT_EQ(service.requests().back().body,
            R"({"connection_id":"","action":"composio_gmail_reply","params":{"attachment_tokens":["t1"],"bcc":null,)"
            R"("body":"b","cc":null,"email_id":"e","to":null}})");
  (void)call("home_send_reply", {{"emailId", "e"}, {"body", "b"}, {"attachmentTokens", Json::array()}});
  EXPECT_THAT(service.requests().back().body, Not(HasSubstr("attachment_tokens")));

  // Only a reply the service reports as done or queued is sent: otherwise the page keeps the draft, and the log has the
  // service's reason without the credentials in it.
  const Json refusals[] = {
      {{"status", "FAILED"}, {"message", "mailbox full"}},
      {{"status", "rejected"}, {"message", "mailbox full"}},
      {{"status", "cancelled"}, {"message", "mailbox full"}},
      {{"status", "ok"}, {"message", "Reply sent."}, {"error", "mailbox full"}},
      {{"status", "success"}, {"message", "Reply sent."}, {"successful", false}},
      {{"status", "error"}, {"message", "refused: Authorization: Bearer eyJhbGciOi.eyJzdWIi.c2ln"}},
  };
  for (const Json& answer : refusals) {
    service.script_json("POST", "/v1/composio/execute", 200, answer);
    EXPECT_EQ(call("home_send_reply", sent.at("args")), kReplyNotSent) << answer;
  }
  service.script_json("POST", "/v1/composio/execute", 200, {{"status", "ok"}});
  EXPECT_EQ(call("home_send_reply", sent.at("args")), kReplyNotSent);
  service.script_json("POST", "/v1/composio/execute", 401, {{"error", "token expired"}});
  EXPECT_EQ(call("home_send_reply", sent.at("args")), kReplyNotSent);
  EXPECT_EQ(Json(testing::contract_case("commands/home_send_reply.json", "failed").at("error")).dump(),
            std::string(kReplyNotSent).substr(7));

  const std::string log = log_text();
  EXPECT_THAT(log, HasSubstr("mailbox full"));
  EXPECT_THAT(log, HasSubstr("refused: Authorization: [redacted]"));
  EXPECT_THAT(log, Not(HasSubstr("eyJ")));
  EXPECT_THAT(log, HasSubstr("error decoding response body"));
  EXPECT_THAT(log, HasSubstr("api 401 Unauthorized: token expired"));
  EXPECT_THAT(log, HasSubstr("Gmail reply failed"));
}

// A reply the service reports as done or pending counts as sent: done with the provider's words ("Email sent." for
// its proof), pending with words the page shows as pending (a queued reply goes out without the user sending it
// again); one kept as a draft says so, and one that failed is the one sentence, as the shared table of execute
// answers says.
TEST_F(HomeCommandsTest, AReplyIsSentWhenDoneOrPendingAsTheSharedTableSays) {
  sign_in();
  const Json args = {{"emailId", "loop-reply"}, {"body", "Thanks"}};
  for (const auto& row : testing::kGmailSendOutcomes) {
    const Json answer = Json::parse(row.answer);
    service.script_json("POST", "/v1/composio/execute", 200, answer);
    const std::string reply = call("home_send_reply", args);
    switch (row.outcome) {
      case act::ProviderOutcome::kDone:
        EXPECT_FALSE(act::is_pending_text(reply)) << row.answer << " -> " << reply;
        EXPECT_EQ(reply, answer.at("message").get<std::string>().starts_with("{") ? "\"Email sent.\""
                                                                                  : answer.at("message").dump())
            << row.answer;
        break;
      case act::ProviderOutcome::kPending:
        EXPECT_TRUE(act::is_pending_text(reply)) << row.answer << " -> " << reply;
        EXPECT_FALSE(reply.starts_with("error")) << row.answer << " -> " << reply;
        break;
      case act::ProviderOutcome::kDraft:
        EXPECT_EQ(reply, "error: " + Json(std::string(act::kSavedAsDraft)).dump()) << row.answer;
        break;
      case act::ProviderOutcome::kFailed:
        EXPECT_EQ(reply, std::string(kReplyNotSent)) << row.answer;
        break;
    }
  }
  // What the page's fake native side answers is what the program answers.
  const Json queued = testing::contract_case("commands/home_send_reply.json", "queued");
  service.script_json("POST", "/v1/composio/execute", 200, {{"status", "queued"}, {"message", "Working on it"}});
  EXPECT_EQ(call("home_send_reply", queued.at("args")), queued.at("result").dump());
  const Json draft = testing::contract_case("commands/home_send_reply.json", "draft");
  service.script_json("POST", "/v1/composio/execute", 200,
                      {{"status", "accepted"}, {"message", R"({"id":"m1","threadId":"t1","labelIds":["DRAFT"]})"}});
  EXPECT_EQ(call("home_send_reply", draft.at("args")), "error: " + draft.at("error").dump());
}

TEST_F(HomeCommandsTest, ThreadAskAndDraftRecords) {
  const testing::ScopedEnv everything("VORO_LOG", "info");
  log::init();
  sign_in();
  service.script_json("GET", "/v1/inbox/loops/l1/thread", 200, kThread);
  EXPECT_EQ(call("inbox_thread", {{"loopId", "l1"}}), R"({"messages":[],"reply_to":[],"reply_cc":[]})");
  service.script("GET", "/v1/inbox/loops/l2/thread", ServerResponse::text(404, ""));
  EXPECT_THAT(call("inbox_thread", {{"loopId", "l2"}}), HasSubstr("api 404 Not Found"));
  service.script_json("POST", "/v1/inbox/ask", 200, {{"content", "Yes — ✓"}});
  EXPECT_EQ(call("inbox_ask", {{"loopId", "l3"}, {"question", "éàü"}}), R"({"content":"Yes — ✓"})");
  service.script_json("POST", "/v1/inbox/draft-reply", 200, {{"subject", "Re"}, {"body", "Hello"}});
  EXPECT_EQ(call("inbox_draft_reply", {{"loopId", "l4"}}), R"({"subject":"Re","body":"Hello","sources":[]})");

  const std::string log = log_text();
  for (const std::string line : {"inbox_thread invoked loop_id=l1", "inbox_thread resolved loop_id=l1 messages=0",
                                 "inbox_thread failed loop_id=l2", "inbox_ask invoked loop_id=l3 question_chars=3",
                                 "inbox_ask resolved answer_chars=7", "inbox_draft_reply resolved loop_id=l4 body_len=5"}) {
    EXPECT_THAT(log, HasSubstr(line));
  }
}

TEST_F(HomeCommandsTest, ATimedOutThreadWritesNoFailure) {
  const testing::ScopedEnv everything("VORO_LOG", "info");
  log::init();
  sign_in();
  service.route("GET", "/v1/inbox/loops/*/thread", [](const ServerRequest&) { return silence(); });
  EXPECT_EQ(call_past_limit("inbox_thread", {{"loopId", "slow"}}, 15s),
            R"(error: "Reading the thread timed out. Try again in a moment.")");
  EXPECT_THAT(log_text(), HasSubstr("inbox_thread invoked loop_id=slow"));
  EXPECT_THAT(log_text(), Not(HasSubstr("inbox_thread failed")));
}

class AttachmentDownloadTest : public HomeCommandsTest {
 protected:
  std::string download(ServerResponse reply) {
    service.script("POST", "/v1/inbox/attachment/download", std::move(reply));
    return call("inbox_download_attachment", {{"loopId", "l"}, {"gmailMessageId", "m"}, {"attachmentId", "a"}});
  }
  static ServerResponse file(std::string filename, std::string data) {
    return ServerResponse::json(200, {{"filename", filename}, {"mime_type", "text/plain"}, {"data_base64", data}});
  }
  testing::TempDir folder;
};

TEST_F(AttachmentDownloadTest, DataIsStrictStandardBase64) {
  sign_in();
  const auto target = folder.path() / "saved.txt";
  files.choose(target);
  struct Case {
    std::string data;
    std::optional<std::string> bytes;  // none: refused
  };
  const std::vector<Case> cases = {
      {"aGk+Pz8/", "hi>???"}, {"", ""}, {"aGk=", "hi"}, {"aGk", std::nullopt}, {"aG\nk=", std::nullopt},
      {"aGl=", std::nullopt}, {"aGk-", std::nullopt}, {"aGk=====", std::nullopt},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(target);
    const std::string answer = download(file("notes.txt", c.data));
    if (c.bytes) {
      EXPECT_EQ(answer, R"("notes.txt")") << c.data;
      EXPECT_EQ(read_file(target).value_or("missing"), *c.bytes) << c.data;
    } else {
      EXPECT_EQ(answer, R"(error: "Attachment data was invalid.")") << c.data;
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
  EXPECT_EQ(files.suggested_names().size(), 3u);  // no panel for refused data
}

TEST_F(AttachmentDownloadTest, PanelSuggestionCancelAndFailedWrites) {
  sign_in();
  files.choose(std::nullopt);
  EXPECT_EQ(download(file("../../etc/x.pdf", "aGk=")), R"(error: "Download cancelled")");
  EXPECT_EQ(download(file("..", "aGk=")), R"(error: "Download cancelled")");
  EXPECT_EQ(files.suggested_names(), (std::vector<std::string>{"x.pdf", "attachment"}));
  // The panel belongs to the window that asked, so it opens above it (the notch is kept above every window).
  service.script("POST", "/v1/inbox/attachment/download", file("x.pdf", "aGk="));
  EXPECT_EQ(probe.call("inbox_download_attachment", Json{{"loopId", "l"}, {"gmailMessageId", "m"}, {"attachmentId", "a"}},
                       "meeting"),
            R"(error: "Download cancelled")");
  EXPECT_EQ(files.parents(), (std::vector<std::string>{"notch", "notch", "meeting"}));

  const auto blocked = folder.path() / "plain-file";
  ASSERT_TRUE(write_file_atomically(blocked, "x"));
  files.choose(blocked / "report.pdf");
  EXPECT_THAT(download(file("report.pdf", "bmV3")), StartsWith(R"(error: "Could not save report.pdf: )"));

  // The user chose to replace a file and the write fails: the old file is there as it was. (Permissions do not
  // stop the superuser, so this part needs an ordinary account.)
  if (geteuid() == 0) return;
  const auto locked = folder.path() / "locked";
  const auto kept = locked / "report.pdf";
  ASSERT_TRUE(write_file_atomically(kept, "old content"));
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  files.choose(kept);
  EXPECT_THAT(download(file("report.pdf", "bmV3")), StartsWith(R"(error: "Could not save report.pdf: )"));
  EXPECT_EQ(read_file(kept).value_or(""), "old content");
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST_F(AttachmentDownloadTest, ExchangeFailuresAreOneSentence) {
  const testing::ScopedEnv everything("VORO_LOG", "info");
  log::init();
  sign_in();
  EXPECT_EQ(download(ServerResponse::text(404, "")), R"(error: "Couldn't download this attachment. Try again.")");
  EXPECT_EQ(download(ServerResponse::json(200, {{"filename", "x"}})),
            R"(error: "Couldn't download this attachment. Try again.")");
  EXPECT_THAT(log_text(), HasSubstr("inbox attachment download failed"));
  EXPECT_TRUE(files.suggested_names().empty());
}

}  // namespace
}  // namespace voro::crm
