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
  // An answer without a status is one that does not say: what it means is read from the rest of it.
  EXPECT_EQ(read_outcome<ComposioExecuteResponse>(R"({"message":"m","successful":true})"),
            R"({"status":"","message":"m","successful":true})");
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
