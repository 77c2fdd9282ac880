#include "protocol/handoff.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/handoff_requests.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol::handoff {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;


constexpr std::string_view kEmptyBrief =
    R"({"version":0,"headline":"","contact":{"id":"","name":"","company_name":"","stage":""},)"
    R"("relationship_summary":"","qualification":{"pain":[],"stakeholders":[]},"objections":[],)"
    R"("open_questions":[],"commitments":[],"docs_to_review":[],"suggested_next_action":"","next_meeting":{},)"
    R"("from_user":{"user_id":"","name":""}})";

std::string summary_with(std::string_view brief, std::string_view more = "") {
  return R"({"id":"h","team_id":"t","agent_id":"a","contact_id":"c","from_user_id":"u1","to_user_id":"u2",)"
         R"("type":"sdr_to_ae","status":"pending","trigger":"manual","brief":)" +
         std::string(brief) + R"(,"created_at":"c1","updated_at":"u1")" + std::string(more) + "}";
}

TEST(HandoffRecords, MinimalObjectsWriteExactly) {
  const std::string summary =
      R"({"id":"","team_id":"","agent_id":"","contact_id":"","from_user_id":"","to_user_id":"",)"
      R"("type":"sdr_to_ae","status":"pending","trigger":"post_call","brief":)" +
      std::string(kEmptyBrief) + R"(,"created_at":"","updated_at":""})";
  expect_minimal_outputs({
      minimal_output<HandoffBriefContact>(R"({"id":"","name":"","company_name":"","stage":""})"),
      minimal_output<HandoffBriefDeal>(R"({"id":"","name":"","stage":""})"),
      minimal_output<HandoffBriefQualification>(R"({"pain":[],"stakeholders":[]})"),
      minimal_output<HandoffBriefNextMeeting>("{}"),
      minimal_output<HandoffBriefFromUser>(R"({"user_id":"","name":""})"),
      minimal_output<HandoffBrief>(kEmptyBrief),
      minimal_output<HandoffSummary>(summary),
      minimal_output<HandoffListResponse>(R"({"handoffs":[]})"),
      minimal_output<CreateHandoffRequest>(R"({"type":"sdr_to_ae","contact_id":""})"),
      minimal_output<DeclineHandoffRequest>("{}"),
      minimal_output<ReassignHandoffRequest>(R"({"to_user_id":""})"),
  });
}

TEST(HandoffRecords, Summaries) {
  const std::string full_brief =
      R"({"version":4294967295,"headline":"h","contact":{"id":"c","name":"Ann","company_name":"Acme","stage":"s"},)"
      R"("deal":{"id":"d","name":"Big","stage":"demo"},"relationship_summary":"r","qualification":{"pain":["p"],)"
      R"("budget_signal":"b","timeline":"q3","stakeholders":["cfo"]},"objections":["o"],"open_questions":["q"],)"
      R"("commitments":["m"],"docs_to_review":["doc"],"suggested_next_action":"call",)"
      R"("next_meeting":{"starts_at":"2025-01-01T10:00:00Z","title":"Demo"},"from_user":{"user_id":"u1","name":"Bo"}})";
  const OutcomeRow rows[] = {
      {summary_with(kEmptyBrief, R"(,"note":null,"deal_id":null,"extra":{"nested":[1,{"a":2}]})"),
       summary_with(kEmptyBrief)},
      {summary_with(full_brief,
                    R"(,"deal_id":"d","note":"n","decline_reason":"busy","accepted_at":"x","expires_at":"y")"),
       R"({"id":"h","team_id":"t","agent_id":"a","contact_id":"c","deal_id":"d","from_user_id":"u1",)"
       R"("to_user_id":"u2","type":"sdr_to_ae","status":"pending","trigger":"manual","brief":)" + full_brief +
           R"(,"note":"n","decline_reason":"busy","created_at":"c1","updated_at":"u1","accepted_at":"x",)"
           R"("expires_at":"y"})"},
      {summary_with("null"), "invalid type: null, expected struct HandoffBrief"},
      {R"({"team_id":"t","created_at":"c"})", "missing field `id`"},
      {summary_with(kEmptyBrief, R"(,"status":"pending")"), "duplicate field `status`"},
  };
  testing::expect_outcomes<HandoffSummary>(rows);
}

TEST(HandoffRecords, BriefParts) {
  const std::string head =
      R"({"version":1,"headline":"h","contact":{"id":"c","name":"n","company_name":"co","stage":"s"},)"
      R"("relationship_summary":"r","qualification":{},"suggested_next_action":"a",)"
      R"("from_user":{"user_id":"u","name":"n"})";
  const OutcomeRow rows[] = {
      {head + R"(,"next_meeting":{},"deal":null})",
       R"({"version":1,"headline":"h","contact":{"id":"c","name":"n","company_name":"co","stage":"s"},)"
       R"("relationship_summary":"r","qualification":{"pain":[],"stakeholders":[]},"objections":[],)"
       R"("open_questions":[],"commitments":[],"docs_to_review":[],"suggested_next_action":"a","next_meeting":{},)"
       R"("from_user":{"user_id":"u","name":"n"}})"},
      {head + "}", "missing field `next_meeting`"},
      {head + R"(,"next_meeting":{},"objections":null})", "invalid type: null, expected a sequence"},
      {head + R"(,"next_meeting":{},"deal":{"id":"d","name":"n"}})", "missing field `stage`"},
  };
  testing::expect_outcomes<HandoffBrief>(rows);
  EXPECT_EQ(read_outcome<HandoffBriefQualification>(R"({"pain":null})"), "invalid type: null, expected a sequence");
  EXPECT_EQ(read_outcome<HandoffBriefContact>(R"({"id":"c","name":"n","stage":"s"})"),
            "missing field `company_name`");
  for (const std::string_view version : {"-1", "4294967296", "1.5"}) {
    EXPECT_NE(read_outcome<HandoffBrief>(R"({"version":)" + std::string(version) + "}").find("expected u32"),
              std::string::npos)
        << version;
  }
}

TEST(HandoffRecords, EnumsAreExact) {
  const OutcomeRow rows[] = {
      {R"("auto_assigned")", R"("auto_assigned")"},
      {R"({"expired":null})", R"("expired")"},
      {R"("Pending")",
       "unknown variant `Pending`, expected one of `pending`, `accepted`, `declined`, `auto_assigned`, `expired`, "
       "`cancelled`"},
  };
  testing::expect_outcomes<HandoffStatus>(rows);
  EXPECT_EQ(read_outcome<HandoffType>(R"("SDR_to_ae")"),
            "unknown variant `SDR_to_ae`, expected one of `sdr_to_ae`, `ae_to_cs`, `ae_to_sdr`, `cs_to_ae`");
  EXPECT_EQ(read_outcome<HandoffTrigger>(R"("deal_closed_won")"), R"("deal_closed_won")");
}

TEST(HandoffRecords, ListFailsAsAWhole) {
  std::string bad = summary_with(kEmptyBrief);
  bad.replace(bad.find("pending"), 7, "on_hold");
  const OutcomeRow rows[] = {
      {R"({"handoffs":[)" + summary_with(kEmptyBrief) + "]}", R"({"handoffs":[)" + summary_with(kEmptyBrief) + "]}"},
      {R"({"handoffs":[)" + summary_with(kEmptyBrief) + "," + bad + "]}",
       "unknown variant `on_hold`, expected one of `pending`, `accepted`, `declined`, `auto_assigned`, `expired`, "
       "`cancelled`"},
      {"{}", "missing field `handoffs`"},
  };
  testing::expect_outcomes<HandoffListResponse>(rows);
}

// The commands return a generic value, whose keys come in byte order.
TEST(HandoffRecords, SummaryAsCommandResult) {
  const auto read = json::parse<HandoffSummary>(summary_with(kEmptyBrief));
  ASSERT_TRUE(read);
  const nlohmann::json value = json::to_value(*read);
  EXPECT_EQ(value.size(), 12u);
  EXPECT_EQ(value.dump().substr(0, 40), R"({"agent_id":"a","brief":{"commitments":[)");
  EXPECT_EQ(value["brief"]["next_meeting"], nlohmann::json::object());
  EXPECT_FALSE(value["brief"].contains("deal"));
}

TEST(HandoffRecords, RequestBodies) {
  EXPECT_EQ(json::to_text(DeclineHandoffRequest{}), "{}");
  EXPECT_EQ(json::to_text(DeclineHandoffRequest{"busy"}), R"({"reason":"busy"})");
  CreateHandoffRequest create;
  create.contact_id = "c";
  EXPECT_EQ(json::to_text(create), R"({"type":"sdr_to_ae","contact_id":"c"})");
  create.deal_id = "d";
  create.to_user_id = "u";
  create.note = "n";
  EXPECT_EQ(json::to_text(create),
            R"({"type":"sdr_to_ae","contact_id":"c","deal_id":"d","to_user_id":"u","note":"n"})");
}

}  // namespace
}  // namespace voro::protocol::handoff
