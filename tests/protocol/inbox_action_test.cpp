#include "protocol/inbox_action.h"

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

const std::string kNoEffects =
    R"({"mailbox_disposition":false,"complete_shared":false,"draft_reply":false})";

TEST(InboxActionRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<InboxAskRequest>(R"({"loop_id":"","question":""})"),
      minimal_output<InboxAskResponse>(R"({"content":""})"),
      minimal_output<InboxDraftReplyRequest>(R"({"loop_id":""})"),
      minimal_output<DraftReplyRequest>(R"({"email_id":"","direction":""})"),
      minimal_output<DraftReplyResponse>(R"({"subject":"","body":"","sources":[]})"),
      minimal_output<InboxLoopActionRequest>(R"({"action":""})"),
      minimal_output<InboxLoopActionResponse>(R"({"ok":false})"),
      minimal_output<InboxMarkUnreadResponse>(
          R"({"accepted":false,"loop_id":"","outbox_id":"","provider_state":"pending"})"),
      minimal_output<AttentionMarkDoneRequest>("{}"),
      minimal_output<AttentionMarkDoneResponse>(
          R"({"ok":false,"shared_completed":false,"applied_mailbox":false,"allowed_effects":)" + kNoEffects + "}"),
  });
}

TEST(InboxActionRecords, RequestsLeaveOutWhatIsNone) {
  EXPECT_EQ(json::to_text(InboxLoopActionRequest{"mark_done", std::nullopt, std::nullopt}), R"({"action":"mark_done"})");
  EXPECT_EQ(json::to_text(InboxLoopActionRequest{"snooze", "2025-01-01T09:00:00Z", "c1"}),
            R"({"action":"snooze","snooze_until":"2025-01-01T09:00:00Z","contact_id":"c1"})");
  EXPECT_EQ(json::to_text(InboxDraftReplyRequest{"L1", std::nullopt, std::nullopt}), R"({"loop_id":"L1"})");
  EXPECT_EQ(json::to_text(InboxDraftReplyRequest{"L1", "be brief", "Thanks"}),
            R"({"loop_id":"L1","direction":"be brief","partial_draft":"Thanks"})");
  EXPECT_EQ(json::to_text(DraftReplyRequest{"e1", "L1", "be brief"}),
            R"({"email_id":"e1","loop_id":"L1","direction":"be brief"})");
  EXPECT_EQ(json::to_text(DraftReplyRequest{"e1", std::nullopt, "be brief"}),
            R"({"email_id":"e1","direction":"be brief"})");
  EXPECT_EQ(json::to_text(AttentionMarkDoneRequest{std::nullopt, false}), R"({"complete_shared":false})");
  EXPECT_EQ(json::to_text(AttentionMarkDoneRequest{true, true}),
            R"({"apply_mailbox_disposition":true,"complete_shared":true})");
}

TEST(InboxActionRecords, Responses) {
  const OutcomeRow loop_action[] = {
      {R"({"ok":true})", R"({"ok":true})"},
      {R"({"ok":true,"loop_id":null,"extra":1})", R"({"ok":true})"},
      {R"([true,"L1"])", R"({"ok":true,"loop_id":"L1"})"},
      {R"({"loop_id":"L1"})", "missing field `ok`"},
  };
  expect_outcomes<InboxLoopActionResponse>(loop_action);

  const OutcomeRow mark_unread[] = {
      {R"({"accepted":true,"loop_id":"L1","outbox_id":"o","provider_state":"succeeded"})",
       R"({"accepted":true,"loop_id":"L1","outbox_id":"o","provider_state":"succeeded"})"},
      {R"({"accepted":true,"loop_id":"L1","outbox_id":"o","provider_state":"done"})",
       "unknown variant `done`, expected `pending` or `succeeded`"},
      {R"({"accepted":true,"loop_id":"L1","provider_state":"pending"})", "missing field `outbox_id`"},
  };
  expect_outcomes<InboxMarkUnreadResponse>(mark_unread);

  const OutcomeRow mark_done[] = {
      {R"({"ok":true,"shared_completed":false,"applied_mailbox":true,"allowed_effects":{}})",
       R"({"ok":true,"shared_completed":false,"applied_mailbox":true,"allowed_effects":)" + kNoEffects + "}"},
      {R"({"ok":true,"disposition_id":"d","outbox_id":"o","shared_completed":true,"applied_mailbox":true,)"
       R"("allowed_effects":{"draft_reply":true}})",
       R"({"ok":true,"disposition_id":"d","outbox_id":"o","shared_completed":true,"applied_mailbox":true,)"
       R"("allowed_effects":{"mailbox_disposition":false,"complete_shared":false,"draft_reply":true}})"},
      {R"({"ok":true,"shared_completed":false,"applied_mailbox":true})", "missing field `allowed_effects`"},
      {R"({"ok":true,"shared_completed":false,"applied_mailbox":true,"allowed_effects":{"draft_reply":1}})",
       "invalid type: integer `1`, expected a boolean"},
      // The two optional identifiers before `shared_completed` may be missing; it may not.
      {"[true]", "invalid length 3, expected struct AttentionMarkDoneResponse with 6 elements"},
  };
  expect_outcomes<AttentionMarkDoneResponse>(mark_done);

  const OutcomeRow draft[] = {
      {R"({"subject":"Re: demo","body":"Tuesday?"})", R"({"subject":"Re: demo","body":"Tuesday?","sources":[]})"},
      {R"({"context_preview":"p","sources":[{"kind":"crm","label":"Acme deal","x":1}],"situation":"s",)"
       R"("body":"b","subject":"t"})",
       R"({"subject":"t","body":"b","situation":"s","sources":[{"label":"Acme deal","kind":"crm"}],)"
       R"("context_preview":"p"})"},
      {R"({"body":"b"})", "missing field `subject`"},
      {R"({"subject":"t","body":"b","sources":null})", "invalid type: null, expected a sequence"},
      {R"({"subject":"t","body":"b","sources":[{"label":"Acme deal"}]})", "missing field `kind`"},
      {R"({"subject":"t","body":"b","sources":[["Acme deal"]]})",
       "invalid length 1, expected struct DraftSourceChip with 2 elements"},
  };
  expect_outcomes<DraftReplyResponse>(draft);

  const OutcomeRow ask[] = {
      {R"({"content":"It is about pricing."})", R"({"content":"It is about pricing."})"},
      {"[]", "invalid length 0, expected struct InboxAskResponse with 1 element"},
  };
  expect_outcomes<InboxAskResponse>(ask);
}

}  // namespace
}  // namespace voro::protocol
