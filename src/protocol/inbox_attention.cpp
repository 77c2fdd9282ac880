#include "protocol/inbox_attention.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::EnumDesc& describe(json::Tag<AttentionQueue>) {
  static const json::EnumDesc desc =
      json::enumeration<AttentionQueue>({"needs_you", "waiting", "other", "voro_handled"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<AttentionAction>) {
  static const json::EnumDesc desc = json::enumeration<AttentionAction>({
      "reply",
      "calendar_review",
      "attach_and_send",
      "approve",
      "review",
      "update_crm",
      "draft_nudge",
      "wait",
      "mark_done",
      "none",
  });
  return desc;
}

const json::EnumDesc& describe(json::Tag<AttentionPriority>) {
  static const json::EnumDesc desc = json::enumeration<AttentionPriority>({"high", "normal", "low", "none"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<AttentionVisibility>) {
  static const json::EnumDesc desc = json::enumeration<AttentionVisibility>({"owner_private", "team_relationship"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<AttentionAllowedEffects>) {
  static const json::RecordDesc desc = json::record<AttentionAllowedEffects>("AttentionAllowedEffects", {
      json::defaulted<&AttentionAllowedEffects::mailbox_disposition>("mailbox_disposition"),
      json::defaulted<&AttentionAllowedEffects::complete_shared>("complete_shared"),
      json::defaulted<&AttentionAllowedEffects::draft_reply>("draft_reply"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxAttentionFields>) {
  static const json::RecordDesc desc = json::record<InboxAttentionFields>("InboxAttentionFields", {
      json::required<&InboxAttentionFields::decision_id>("decision_id"),
      json::required<&InboxAttentionFields::thread_revision>("thread_revision"),
      json::required<&InboxAttentionFields::queue>("queue"),
      json::required<&InboxAttentionFields::action>("action"),
      json::required<&InboxAttentionFields::priority>("priority"),
      json::required<&InboxAttentionFields::visibility>("visibility"),
      json::optional<&InboxAttentionFields::reason_code>("reason_code"),
      json::optional<&InboxAttentionFields::explanation>("explanation"),
      json::defaulted<&InboxAttentionFields::allowed_effects>("allowed_effects"),
      json::optional<&InboxAttentionFields::assignee_user_id>("assignee_user_id"),
      json::optional<&InboxAttentionFields::due_at>("due_at"),
      json::optional<&InboxAttentionFields::label_mutation_pending>("label_mutation_pending"),
  });
  return desc;
}

}  // namespace voro::protocol
