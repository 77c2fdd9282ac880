#include "protocol/composio.h"

#include <gtest/gtest.h>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"
#include "support/execute_outcomes.h"

namespace voro::protocol {
namespace {

using testing::OutcomeRow;
using testing::read_outcome;

TEST(ComposioRecords, MinimalObjectsWriteExactly) {
  testing::expect_minimal_outputs({
      testing::minimal_output<ComposioConnectBeginRequest>(R"({"provider":""})"),
      testing::minimal_output<ComposioConnectBeginResponse>(R"({"redirect_url":""})"),
      testing::minimal_output<ComposioConnection>(R"({"id":"","provider":"","status":""})"),
      testing::minimal_output<ComposioConnectSyncResponse>(R"({"connections":[]})"),
      testing::minimal_output<ComposioConnectionsResponse>(R"({"connections":[]})"),
      testing::minimal_output<ComposioDisconnectRequest>(R"({"connection_id":""})"),
      testing::minimal_output<ComposioExecuteRequest>(R"({"connection_id":"","action":"","params":null})"),
      testing::minimal_output<ComposioExecuteResponse>(R"({"status":"","message":""})"),
  });
}

TEST(ComposioRecords, ConnectionLists) {
  const OutcomeRow rows[] = {
      {R"({"connections":[]})", R"({"connections":[]})"},
      {"{}", "missing field `connections`"},
      {R"({"connections":null})", "invalid type: null, expected a sequence"},
      {R"({"connections":[{"status":"active","provider":"gmail","id":"c1","account_label":null}]})",
       R"({"connections":[{"id":"c1","provider":"gmail","status":"active"}]})"},
      {R"({"connections":[{"id":"c1","provider":"gmail","status":"active","account_label":"a@x.com","n":1}]})",
       R"({"connections":[{"id":"c1","provider":"gmail","status":"active","account_label":"a@x.com"}]})"},
      {R"({"connections":[{"provider":"gmail"}]})", "missing field `id`"},
      {R"({"connections":[["c1","gmail"]]})", "invalid length 2, expected struct ComposioConnection with 4 elements"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(read_outcome<ComposioConnectionsResponse>(row.input), row.expected) << row.input;
  }
  EXPECT_EQ(read_outcome<ComposioConnectSyncResponse>("[]"),
            "invalid length 0, expected struct ComposioConnectSyncResponse with 1 element");
  // The connection commands answer with the bare list.
  EXPECT_EQ(json::to_text(std::vector<ComposioConnection>{}), "[]");
  EXPECT_EQ(json::to_text(std::vector<ComposioConnection>{{"c1", "gmail", "active", std::nullopt}}),
            R"([{"id":"c1","provider":"gmail","status":"active"}])");
}

TEST(ComposioRecords, BeginAndExecuteAnswers) {
  EXPECT_EQ(read_outcome<ComposioConnectBeginResponse>(R"({"redirect_url":""})"), R"({"redirect_url":""})");
  EXPECT_EQ(read_outcome<ComposioConnectBeginResponse>(R"({"connection_id":"c"})"), "missing field `redirect_url`");
  EXPECT_EQ(read_outcome<ComposioExecuteResponse>(R"({"status":"ok"})"), "missing field `message`");
  EXPECT_EQ(read_outcome<ComposioExecuteResponse>(R"({"message":"{\"id\":\"m1\"}","status":"ok"})"),
            R"({"status":"ok","message":"{\"id\":\"m1\"}"})");
}

// Only an answer that says the action was done counts as done; everything else fails with the service's reason.
TEST(ComposioRecords, AnExecuteAnswerIsDoneOnlyWhenItSaysSo) {
  struct Case {
    std::string_view answer;
    ExecuteState state;
    std::string_view reason = "";
  };
  constexpr ExecuteState kDone = ExecuteState::kDone;
  constexpr ExecuteState kFailed = ExecuteState::kFailed;
  const Case cases[] = {
      {R"({"status":"ok","message":"m"})", kDone},
      {R"({"status":"success","message":"m"})", kDone},
      {R"({"status":" Succeeded ","message":"m"})", kDone},
      {R"({"status":"COMPLETED","message":"m"})", kDone},
      {R"({"status":"ok","message":"m","error":null,"successful":true})", kDone},
      {R"({"status":"success","message":"m","error":"","successful":null})", kDone},
      {R"({"status":"ok","message":"m","error":{}})", kDone},
      {R"({"status":"","message":"m","successful":true})", kDone},
      {R"({"status":"ok","message":"{\"id\":\"e1\",\"status\":\"confirmed\"}"})", kDone},
      {R"({"status":"ok","message":"m","errors":null,"successful":"TRUE"})", kDone},
      {R"({"status":"ok","message":"m","errors":["",null,{}]})", kDone},
      // Words of failure, and words that say nothing of success.
      {R"({"status":"failed","message":"quota"})", kFailed, "quota"},
      {R"({"status":"Failed:","message":"quota"})", kFailed, "quota"},
      {R"({"status":"partial_failure","message":"1 of 2"})", kFailed, "1 of 2"},
      {R"({"status":"errored","message":"m"})", kFailed, "m"},
      {R"({"status":"cancelled","message":"m"})", kFailed, "m"},
      {R"({"status":"rejected","message":"no permission: 403"})", kFailed, "no permission: 403"},
      {R"({"status":"timeout","message":""})", kFailed, ""},
      {R"({"status":"","message":"m"})", kFailed, "m"},
      {R"({"status":"queued-ish","message":"m"})", kFailed, "m"},
      {R"({"status":"","message":"m","successful":"yes"})", kFailed, "m"},
      // An error beside any status, or a provider that says it did not succeed.
      {R"({"status":"ok","message":"m","error":"Google Calendar API: 403 Forbidden"})", kFailed,
       "Google Calendar API: 403 Forbidden"},
      {R"({"status":"success","message":"m","error":{"message":"invalid_grant","code":401}})", kFailed,
       "invalid_grant"},
      {R"({"status":"success","message":"m","error":{"code":401}})", kFailed, R"({"code":401})"},
      {R"({"status":"ok","message":"m","error":true})", kFailed, ""},
      {R"({"status":"ok","message":"not sent","successful":false})", kFailed, "not sent"},
      {R"({"status":"failed","message":"m","successful":true})", kFailed, "m"},
      {R"({"status":"ok","message":"m","errors":"attendee 2 is not an address"})", kFailed,
       "attendee 2 is not an address"},
      {R"({"status":"ok","message":"m","errors":{"attendees":["not an address"]}})", kFailed,
       R"({"attendees":["not an address"]})"},
      {R"({"status":"created","message":"{\"error\":{\"message\":\"Calendar quota\"},\"id\":\"e1\"}"})", kFailed,
       "Calendar quota"},
  };
  for (const Case& c : cases) {
    const auto answer = json::parse<ComposioExecuteResponse>(c.answer);
    ASSERT_TRUE(answer) << c.answer;
    const ExecuteOutcome outcome = execute_outcome(*answer);
    EXPECT_EQ(outcome.state, c.state) << c.answer;
    EXPECT_EQ(outcome.reason, c.reason) << c.answer;
  }
}

// The statuses and the provider's words that say the action is under way come before the words of success.
TEST(ComposioRecords, AQueuedOrPendingAnswerIsNeitherDoneNorFailed) {
  for (const std::string_view status : {"queued", "PENDING", " in_progress ", "Processing"}) {
    const ComposioExecuteResponse answer{std::string(status), "", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(execute_outcome(answer).state, ExecuteState::kPending) << status;
  }
  for (const auto& row : voro::testing::kGmailSendOutcomes) {
    const auto answer = json::parse<ComposioExecuteResponse>(row.answer);
    ASSERT_TRUE(answer) << row.answer;
    const ExecuteOutcome outcome = execute_outcome(*answer);
    EXPECT_EQ(outcome.state, row.outcome) << row.answer;
    EXPECT_EQ(outcome.reason, row.reason) << row.answer;
  }
  EXPECT_TRUE(gmail_message_is_pending("  Email QUEUED for delivery"));
  EXPECT_FALSE(gmail_message_is_pending("Email sent"));
}

TEST(ComposioRecords, RequestsWriteInDeclarationOrder) {
  EXPECT_EQ(json::to_text(ComposioConnectBeginRequest{"gmail", std::nullopt}), R"({"provider":"gmail"})");
  EXPECT_EQ(json::to_text(ComposioConnectBeginRequest{"gmail", "http://127.0.0.1:5123/composio/callback"}),
            R"({"provider":"gmail","redirect_uri":"http://127.0.0.1:5123/composio/callback"})");
  EXPECT_EQ(json::to_text(ComposioExecuteRequest{"", "composio_gmail_reply", {{"to", "a"}, {"body", "b"}}}),
            R"({"connection_id":"","action":"composio_gmail_reply","params":{"body":"b","to":"a"}})");
  EXPECT_EQ(json::to_text(ComposioExecuteRequest{"c1", "x", nullptr}),
            R"({"connection_id":"c1","action":"x","params":null})");
}

}  // namespace
}  // namespace voro::protocol
