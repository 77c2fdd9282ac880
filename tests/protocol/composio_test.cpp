#include "protocol/composio.h"

#include <gtest/gtest.h>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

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
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {R"({"status":"ok","message":"m"})", std::nullopt},
      {R"({"status":"success","message":"m"})", std::nullopt},
      {R"({"status":" Succeeded ","message":"m"})", std::nullopt},
      {R"({"status":"COMPLETED","message":"m"})", std::nullopt},
      {R"({"status":"ok","message":"m","error":null,"successful":true})", std::nullopt},
      {R"({"status":"success","message":"m","error":"","successful":null})", std::nullopt},
      {R"({"status":"ok","message":"m","error":{}})", std::nullopt},
      {R"({"status":"","message":"m","successful":true})", std::nullopt},
      // Words of failure, and words that say nothing of success.
      {R"({"status":"failed","message":"quota"})", "quota"},
      {R"({"status":"Failed:","message":"quota"})", "quota"},
      {R"({"status":"partial_failure","message":"1 of 2"})", "1 of 2"},
      {R"({"status":"errored","message":"m"})", "m"},
      {R"({"status":"cancelled","message":"m"})", "m"},
      {R"({"status":"rejected","message":"no permission: 403"})", "no permission: 403"},
      {R"({"status":"timeout","message":""})", ""},
      {R"({"status":"","message":"m"})", "m"},
      {R"({"status":"queued-ish","message":"m"})", "m"},
      // An error beside any status, or a provider that says it did not succeed.
      {R"({"status":"ok","message":"m","error":"Google Calendar API: 403 Forbidden"})",
       "Google Calendar API: 403 Forbidden"},
      {R"({"status":"success","message":"m","error":{"message":"invalid_grant","code":401}})", "invalid_grant"},
      {R"({"status":"success","message":"m","error":{"code":401}})", R"({"code":401})"},
      {R"({"status":"ok","message":"m","error":true})", ""},
      {R"({"status":"ok","message":"not sent","successful":false})", "not sent"},
      {R"({"status":"failed","message":"m","successful":true})", "m"},
  };
  for (const Case& c : cases) {
    const auto answer = json::parse<ComposioExecuteResponse>(c.answer);
    ASSERT_TRUE(answer) << c.answer;
    EXPECT_EQ(execute_failure(*answer), c.failure) << c.answer;
  }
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
