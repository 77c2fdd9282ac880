#include "protocol/inbox_attention.h"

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

TEST(InboxAttentionRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<AttentionAllowedEffects>(
          R"({"mailbox_disposition":false,"complete_shared":false,"draft_reply":false})"),
      minimal_output<InboxAttentionFields>(
          R"({"decision_id":"","thread_revision":"","queue":"needs_you","action":"reply","priority":"high",)"
          R"("visibility":"owner_private","allowed_effects":)"
          R"({"mailbox_disposition":false,"complete_shared":false,"draft_reply":false}})"),
  });
}

const std::string kRequiredSix =
    R"("decision_id":"d","thread_revision":"r","queue":"waiting","action":"wait","priority":"low",)"
    R"("visibility":"team_relationship")";
const std::string kNoEffectsField =
    R"("allowed_effects":{"mailbox_disposition":false,"complete_shared":false,"draft_reply":false})";

TEST(InboxAttentionRecords, Decision) {
  const OutcomeRow rows[] = {
      {"{" + kRequiredSix + "}", "{" + kRequiredSix + "," + kNoEffectsField + "}"},
      {R"({"decision_id":"d","thread_revision":"r","queue":"voro_handled","action":"none","priority":"none",)"
       R"("visibility":"owner_private","reason_code":"rc","explanation":"ex","allowed_effects":{"draft_reply":true},)"
       R"("assignee_user_id":"u","due_at":"2025-01-01","label_mutation_pending":false,"extra":[1]})",
       R"({"decision_id":"d","thread_revision":"r","queue":"voro_handled","action":"none","priority":"none",)"
       R"("visibility":"owner_private","reason_code":"rc","explanation":"ex","allowed_effects":)"
       R"({"mailbox_disposition":false,"complete_shared":false,"draft_reply":true},)"
       R"("assignee_user_id":"u","due_at":"2025-01-01","label_mutation_pending":false})"},
      {"{" + kRequiredSix + R"(,"label_mutation_pending":null,"reason_code":null})",
       "{" + kRequiredSix + "," + kNoEffectsField + "}"},
      {R"({"decision_id":"d","thread_revision":"r","queue":"waiting","action":"wait","visibility":"owner_private"})",
       "missing field `priority`"},
      {R"({"decision_id":"d","thread_revision":"r","queue":"waiting","action":"wait","priority":"low"})",
       "missing field `visibility`"},
      {R"({"decision_id":"d","thread_revision":"r","queue":"waiting","action":"snooze","priority":"low",)"
       R"("visibility":"owner_private"})",
       "unknown variant `snooze`, expected one of `reply`, `calendar_review`, `attach_and_send`, `approve`, "
       "`review`, `update_crm`, `draft_nudge`, `wait`, `mark_done`, `none`"},
      {"{" + kRequiredSix + R"(,"allowed_effects":null})",
       "invalid type: null, expected struct AttentionAllowedEffects"},
      // The array form must reach `visibility`; what follows takes none or its default.
      {R"(["d","r","waiting","wait","low","team_relationship"])", "{" + kRequiredSix + "," + kNoEffectsField + "}"},
      {R"(["d","r","waiting","wait","low"])",
       "invalid length 5, expected struct InboxAttentionFields with 12 elements"},
  };
  expect_outcomes<InboxAttentionFields>(rows);
}

TEST(InboxAttentionRecords, AllowedEffectsAreAllDefaulted) {
  const OutcomeRow rows[] = {
      {"{}", R"({"mailbox_disposition":false,"complete_shared":false,"draft_reply":false})"},
      {"[]", R"({"mailbox_disposition":false,"complete_shared":false,"draft_reply":false})"},
      {"[true]", R"({"mailbox_disposition":true,"complete_shared":false,"draft_reply":false})"},
      {R"({"complete_shared":null})", "invalid type: null, expected a boolean"},
  };
  expect_outcomes<AttentionAllowedEffects>(rows);
}

}  // namespace
}  // namespace voro::protocol
