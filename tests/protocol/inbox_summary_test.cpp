#include "protocol/inbox_summary.h"

#include <gtest/gtest.h>

#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::expect_minimal_outputs;
using testing::expect_outcomes;
using testing::minimal_output;
using testing::OutcomeRow;

TEST(InboxSummaryRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<InboxSummaryRequest>("{}"),
      minimal_output<InboxEmailSummary>(R"({"id":"","from":"","subject":"","summary":"","needs_reply":false})"),
      minimal_output<InboxActionItem>(R"({"title":"","kind":"respond"})"),
      minimal_output<MorningBriefSchedulingReply>(R"({"proposal_id":"","recipient_name":"","reply_snippet":""})"),
      minimal_output<InboxSummaryResponse>(
          R"({"connected":false,"overview":"","emails":[],"action_items":[],"scheduling_replies":[]})"),
  });
}

TEST(InboxSummaryRecords, Response) {
  const OutcomeRow rows[] = {
      {R"({"connected":false,"overview":"","emails":[],"action_items":[]})",
       R"({"connected":false,"overview":"","emails":[],"action_items":[],"scheduling_replies":[]})"},
      {R"({"connected":true,"overview":"o","emails":[{"id":"e","from":"Ann","subject":"s","summary":"m",)"
       R"("needs_reply":true,"x":1}],"action_items":[{"title":"t","kind":"do","related_email_id":null},)"
       R"({"title":"u","kind":"respond","related_email_id":"e"}],"scheduling_replies":[{"proposal_id":"p",)"
       R"("recipient_name":"Bo","reply_snippet":"Tuesday works"}],"extra":[]})",
       R"({"connected":true,"overview":"o","emails":[{"id":"e","from":"Ann","subject":"s","summary":"m",)"
       R"("needs_reply":true}],"action_items":[{"title":"t","kind":"do"},{"title":"u","kind":"respond",)"
       R"("related_email_id":"e"}],"scheduling_replies":[{"proposal_id":"p","recipient_name":"Bo",)"
       R"("reply_snippet":"Tuesday works"}]})"},
      {R"({"connected":true,"overview":"o","emails":[],"action_items":[],"scheduling_replies":null})",
       "invalid type: null, expected a sequence"},
      {R"({"connected":true,"overview":null,"emails":[],"action_items":[]})", "invalid type: null, expected a string"},
      {R"({"connected":true,"action_items":[]})", "missing field `overview`"},
      {R"({"connected":true,"overview":"o","emails":[{"id":"e","from":"A","subject":"s","summary":"m"}],)"
       R"("action_items":[]})",
       "missing field `needs_reply`"},
      {R"({"connected":true,"overview":"o","emails":[],"action_items":[{"title":"t","kind":"DO"}]})",
       "unknown variant `DO`, expected `respond` or `do`"},
      {R"([true,"o",[],[]])",
       R"({"connected":true,"overview":"o","emails":[],"action_items":[],"scheduling_replies":[]})"},
      {R"([true,"o",[]])", "invalid length 3, expected struct InboxSummaryResponse with 5 elements"},
  };
  expect_outcomes<InboxSummaryResponse>(rows);
}

TEST(InboxSummaryRecords, DigestItemsInArrayForm) {
  const OutcomeRow items[] = {
      {R"(["t","do"])", R"({"title":"t","kind":"do"})"},
      {R"(["t"])", "invalid length 1, expected struct InboxActionItem with 3 elements"},
  };
  expect_outcomes<InboxActionItem>(items);

  // `company_name` stands before the required snippet, so the array needs all four elements.
  const OutcomeRow replies[] = {
      {R"(["p","Bo",null,"ok"])", R"({"proposal_id":"p","recipient_name":"Bo","reply_snippet":"ok"})"},
      {R"(["p","Bo"])", "invalid length 3, expected struct MorningBriefSchedulingReply with 4 elements"},
  };
  expect_outcomes<MorningBriefSchedulingReply>(replies);
}

}  // namespace
}  // namespace voro::protocol
