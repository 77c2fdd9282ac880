#include "protocol/morning_brief.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::expect_minimal_outputs;
using testing::expect_outcomes;
using testing::minimal_output;
using testing::OutcomeRow;

TEST(MorningBriefRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<MorningBriefRequest>("{}"),
      minimal_output<MorningBriefTaskSnippet>(R"({"action_type":"","note":"","due_at":""})"),
      minimal_output<MorningBriefMeeting>(
          R"({"id":"","title":"","start_ms":0,"end_ms":0,"attendees_in_crm":0,"attendee_total":0,"attendees":[],)"
          R"("open_tasks":[]})"),
      minimal_output<MorningBriefTask>(R"({"id":"","action_type":"","note":"","due_at":"","overdue":false})"),
      minimal_output<MorningBriefQuietDeal>(R"({"id":"","name":"","stage":"","days_since_touch":0})"),
      minimal_output<MorningBriefReviewHighlight>(R"({"id":"","summary":"","source":"","kind":""})"),
      minimal_output<MorningBriefWikiGap>(R"({"contact_id":"","contact_name":"","missing_sections":[]})"),
      minimal_output<MorningBriefResponse>(
          R"({"generated_at_ms":0,"summary_line":"","calendar_connected":false,"meetings":[],"tasks":[],)"
          R"("quiet_deals":[],"review_count":0,"review_highlights":[],"inbox_connected":false,"inbox_actions":[],)"
          R"("scheduling_replies":[],"stalled_deal_count":0,"revival_draft_count":0,"wiki_gaps":[]})"),
  });
}

TEST(MorningBriefRecords, RequestLeavesOutAMissingOffset) {
  EXPECT_EQ(json::to_text(MorningBriefRequest{}), "{}");
  EXPECT_EQ(json::to_text(MorningBriefRequest{-300}), R"({"tz_offset_minutes":-300})");
}

const std::string kRequired =
    R"("generated_at_ms":1700000000000,"summary_line":"Two meetings","calendar_connected":true,"review_count":3,)"
    R"("inbox_connected":true)";

std::string brief(const std::string& extra) { return "{" + kRequired + "," + extra + "}"; }

// What a brief holding the required keys and `lists` (which replace the empty defaults they name) writes.
std::string written(const std::string& meetings = "[]", const std::string& tasks = "[]",
                    const std::string& quiet_deals = "[]", const std::string& wiki_gaps = "[]",
                    const std::string& overview = "") {
  return R"({"generated_at_ms":1700000000000,"summary_line":"Two meetings","calendar_connected":true,"meetings":)" +
         meetings + R"(,"tasks":)" + tasks + R"(,"quiet_deals":)" + quiet_deals +
         R"(,"review_count":3,"review_highlights":[],"inbox_connected":true,)" + overview +
         R"("inbox_actions":[],"scheduling_replies":[],"stalled_deal_count":0,"revival_draft_count":0,"wiki_gaps":)" +
         wiki_gaps + "}";
}

std::string quiet_deal(const std::string& days) {
  return brief(R"("quiet_deals":[{"id":"d","name":"Acme","stage":"proposal_sent","days_since_touch":)" + days + "}]");
}

std::string meeting(const std::string& start) {
  return brief(R"("meetings":[{"id":"m","title":"Demo","start_ms":)" + start +
               R"(,"end_ms":2,"attendees_in_crm":1,"attendee_total":2}])");
}

TEST(MorningBriefRecords, Response) {
  const std::string bare_meeting =
      R"([{"id":"m","title":"Demo","start_ms":-1,"end_ms":2,"attendees_in_crm":1,"attendee_total":2,)"
      R"("attendees":[],"open_tasks":[]}])";
  const OutcomeRow rows[] = {
      {"{" + kRequired + "}", written()},
      {brief(R"("inbox_overview":null,"unknown":{"a":[1]})"), written()},
      {brief(R"("inbox_overview":"Quiet")"), written("[]", "[]", "[]", "[]", R"("inbox_overview":"Quiet",)")},
      {brief(R"("meetings":null)"), "invalid type: null, expected a sequence"},
      {brief(R"("stalled_deal_count":null)"), "invalid type: null, expected u32"},
      {R"({"generated_at_ms":1,"calendar_connected":true,"inbox_connected":true})", "missing field `summary_line`"},
      {meeting("-1"), written(bare_meeting)},
      {meeting("9223372036854775808"), "invalid value: integer `9223372036854775808`, expected i64"},
      {brief(R"("meetings":[{"id":"m","title":"Demo","start_ms":1,"end_ms":2,"attendees_in_crm":1,)"
             R"("attendee_total":2,"meeting_url":"https://meet/x","deal_name":"Acme","deal_stage":"demo_done",)"
             R"("last_call_snippet":"budget ok","attendees":[{"email":"a@x"},{"name":"Bo","organizer":true}],)"
             R"("open_tasks":[{"action_type":"email","note":"send deck","due_at":"tomorrow"}]}])"),
       written(R"([{"id":"m","title":"Demo","start_ms":1,"end_ms":2,"meeting_url":"https://meet/x",)"
               R"("attendees_in_crm":1,"attendee_total":2,"attendees":[{"name":"","email":"a@x","organizer":false},)"
               R"({"name":"Bo","email":"","organizer":true}],"deal_name":"Acme","deal_stage":"demo_done",)"
               R"("last_call_snippet":"budget ok","open_tasks":[{"action_type":"email","note":"send deck",)"
               R"("due_at":"tomorrow"}]}])")},
      {brief(R"("tasks":[{"id":"t","action_type":"call","note":"n","due_at":"d"}])"), "missing field `overdue`"},
      {brief(R"("tasks":[{"id":"t","action_type":"call","note":"n","due_at":"d","overdue":true}])"),
       written("[]", R"([{"id":"t","action_type":"call","note":"n","due_at":"d","overdue":true}])")},
      {quiet_deal("4294967295"),
       written("[]", "[]",
               R"([{"id":"d","name":"Acme","stage":"proposal_sent","days_since_touch":4294967295}])")},
      {quiet_deal("4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {quiet_deal("-1"), "invalid value: integer `-1`, expected u32"},
      {quiet_deal("1.5"), "invalid type: floating point `1.5`, expected u32"},
      {brief(R"("wiki_gaps":[{"contact_id":"c","contact_name":"Cy"}])"),
       written("[]", "[]", "[]", R"([{"contact_id":"c","contact_name":"Cy","missing_sections":[]}])")},
      // The array form must reach `inbox_connected`, the ninth element, and holds at most fifteen.
      {R"([1700000000000,"Two meetings",true,[],[],[],3,[],true])", written()},
      {R"([1700000000000,"Two meetings",true,[],[],[],3,[]])",
       "invalid length 8, expected struct MorningBriefResponse with 15 elements"},
      {R"([1700000000000,"Two meetings",true,[],[],[],3,[],true,null,[],[],0,0,[],0])", "trailing characters"},
  };
  expect_outcomes<MorningBriefResponse>(rows);
}

}  // namespace
}  // namespace voro::protocol
