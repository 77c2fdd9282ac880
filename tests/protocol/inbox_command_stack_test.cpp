#include "protocol/inbox_command_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::expect_minimal_outputs;
using testing::expect_outcomes;
using testing::minimal_output;
using testing::OutcomeRow;

const std::string kNoCapabilities =
    R"("capabilities":{"can_open":false,"can_reply":false,"can_mark_done":false,"can_mark_unread":false})";

TEST(InboxCommandStackRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<InboxLoopCapabilities>(
          R"({"can_open":false,"can_reply":false,"can_mark_done":false,"can_mark_unread":false})"),
      minimal_output<InboxLoopRow>(
          R"({"id":"","segment":"now","loop_type":"reply_needed","status_dot":"needs_you","sender_display":"",)"
          R"("subject":"","summary":"","primary_action":"draft","has_attachments":false,)"
          R"("triage_state":"classified",)" + kNoCapabilities + "}"),
      minimal_output<InboxSegmentCounts>(R"({"now":0,"waiting":0,"people":0,"marketing":0})"),
      minimal_output<InboxMarketingPreview>(R"({"count":0,"top_senders":[]})"),
      minimal_output<InboxCommandStackResponse>(
          R"({"connected":false,"status_line":"","needs_you_count":0,"pending_count":0,"failed_count":0,)"
          R"("muted_count":0,"handled_today_count":0,"segments":{"now":0,"waiting":0,"people":0,"marketing":0},)"
          R"("inbox_total_count":0,"coverage_complete":false,"has_more":false,"rows":[],)"
          R"("marketing_preview":{"count":0,"top_senders":[]}})"),
  });
}

const std::string kSegments = R"("segments":{"now":1,"waiting":2,"people":3,"marketing":4})";

// A stack body with the six required keys; `extra` goes in front of `rows`.
std::string stack(const std::string& extra = "", const std::string& rows = "[]") {
  return R"({"connected":true,"status_line":"s","needs_you_count":1,"muted_count":2,)" + kSegments + "," + extra +
         R"("rows":)" + rows + "}";
}

TEST(InboxCommandStackRecords, Stack) {
  const OutcomeRow rows[] = {
      {stack(),
       R"({"connected":true,"status_line":"s","needs_you_count":1,"pending_count":0,"failed_count":0,)"
       R"("muted_count":2,"handled_today_count":0,)" + kSegments +
           R"(,"inbox_total_count":0,"coverage_complete":false,"has_more":false,"rows":[],)"
           R"("marketing_preview":{"count":0,"top_senders":[]}})"},
      {stack(R"("synced_at":"t","pending_count":3,"failed_count":4,"handled_today_count":5,"inbox_total_count":)"
             R"(4294967295,"coverage_complete":true,"has_more":true,"next_cursor":"c","error":"e","unknown":{},)"
             R"("marketing_preview":{"count":7,"top_senders":["a","b"]},)"),
       R"({"connected":true,"synced_at":"t","status_line":"s","needs_you_count":1,"pending_count":3,)"
       R"("failed_count":4,"muted_count":2,"handled_today_count":5,)" + kSegments +
           R"(,"inbox_total_count":4294967295,"coverage_complete":true,"has_more":true,"next_cursor":"c",)"
           R"("rows":[],"marketing_preview":{"count":7,"top_senders":["a","b"]},"error":"e"})"},
      {R"({"connected":true,"status_line":"s","needs_you_count":1,"rows":[],)" + kSegments + "}",
       "missing field `muted_count`"},
      {R"({"connected":true,"status_line":"s","needs_you_count":1,"muted_count":2,"rows":[],)"
       R"("segments":{"now":1,"waiting":2,"marketing":4}})",
       "missing field `people`"},
      {R"({"connected":true,"status_line":"s","needs_you_count":1,"muted_count":2,)" + kSegments + "}",
       "missing field `rows`"},
      {stack(R"("pending_count":-1,)"), "invalid value: integer `-1`, expected u32"},
      {stack(R"("pending_count":4294967296,)"), "invalid value: integer `4294967296`, expected u32"},
      {stack(R"("pending_count":2.0,)"), "invalid type: floating point `2.0`, expected u32"},
      {stack(R"("has_more":null,)"), "invalid type: null, expected a boolean"},
      {stack(R"("marketing_preview":{"count":1,"top_senders":null},)"), "invalid type: null, expected a sequence"},
  };
  expect_outcomes<InboxCommandStackResponse>(rows);
}

const std::string kRowHead =
    R"("id":"L1","segment":"waiting","loop_type":"schedule_book","status_dot":"done","sender_display":"Ann",)"
    R"("subject":"Re: demo","summary":"wants a time","primary_action":"book")";
const std::string kRowDefaults = R"("has_attachments":false,"triage_state":"classified",)" + kNoCapabilities;

TEST(InboxCommandStackRecords, Row) {
  const OutcomeRow rows[] = {
      {"{" + kRowHead + "}", "{" + kRowHead + "," + kRowDefaults + "}"},
      {"{" + kRowHead + R"(,"attention":null,"thread_count":null,"sender_email":null})",
       "{" + kRowHead + "," + kRowDefaults + "}"},
      {"{" + kRowHead + R"(,"triage_state":"failed","capabilities":{"can_open":true,"can_reply":true,)"
                        R"("can_mark_done":false},"thread_count":4,"has_attachments":true})",
       "{" + kRowHead +
           R"(,"thread_count":4,"has_attachments":true,"triage_state":"failed","capabilities":{"can_open":true,)"
           R"("can_reply":true,"can_mark_done":false,"can_mark_unread":false}})"},
      {"{" + kRowHead + R"(,"triage_state":null})", "expected value"},
      {"{" + kRowHead + R"(,"has_attachments":null})", "invalid type: null, expected a boolean"},
      {"{" + kRowHead + R"(,"capabilities":{"can_open":true,"can_mark_done":true}})", "missing field `can_reply`"},
      {R"({"id":"L1","segment":"now","loop_type":"follow_up","status_dot":"done","sender_display":"A",)"
       R"("subject":"s","summary":"m","primary_action":"book"})",
       "unknown variant `follow_up`, expected one of `reply_needed`, `schedule_book`, `schedule_repropose`, "
       "`confirm_done`, `handoff_accept`, `calendar_conflict`, `billing_action`"},
      {R"({"id":"L1","segment":"Now","loop_type":"reply_needed","status_dot":"done","sender_display":"A",)"
       R"("subject":"s","summary":"m","primary_action":"book"})",
       "unknown variant `Now`, expected one of `now`, `waiting`, `people`, `marketing`, `archive`"},
      // The array form must reach `primary_action`, the tenth element.
      {R"(["L1","waiting","schedule_book","done","Ann",null,null,"Re: demo","wants a time","book"])",
       "{" + kRowHead + "," + kRowDefaults + "}"},
      {R"(["L1","waiting","schedule_book","done","Ann",null,null,"Re: demo","wants a time"])",
       "invalid length 9, expected struct InboxLoopRow with 26 elements"},
  };
  expect_outcomes<InboxLoopRow>(rows);
}

TEST(InboxCommandStackRecords, AFaultAnywhereFailsTheWholeStack) {
  const std::string bad_attention =
      "{" + kRowHead +
      R"(,"attention":{"decision_id":"d","thread_revision":"r","queue":"waiting","action":"shout",)"
      R"("priority":"low","visibility":"owner_private"}})";
  const auto read = json::parse<InboxCommandStackResponse>(stack("", "[{" + kRowHead + "}," + bad_attention + "]"));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind, json::ReadErrorKind::UnknownVariant);
}

TEST(InboxCommandStackRecords, NeedsYouIsABareListOfRows) {
  const OutcomeRow rows[] = {
      {"[]", "[]"},
      {"[{" + kRowHead + R"(,"why_here":"w"}])",
       "[{" + kRowHead + R"(,"why_here":"w",)" + kRowDefaults + "}]"},
      {"[{" + kRowHead + R"(},{"id":"L2"}])", "missing field `segment`"},
  };
  expect_outcomes<std::vector<InboxLoopRow>>(rows);
}

}  // namespace
}  // namespace voro::protocol
