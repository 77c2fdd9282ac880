#include "protocol/inbox_action.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<InboxAskRequest>) {
  static const json::RecordDesc desc = json::record<InboxAskRequest>("InboxAskRequest", {
      json::required<&InboxAskRequest::loop_id>("loop_id"),
      json::required<&InboxAskRequest::question>("question"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxAskResponse>) {
  static const json::RecordDesc desc = json::record<InboxAskResponse>("InboxAskResponse", {
      json::required<&InboxAskResponse::content>("content"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxDraftReplyRequest>) {
  static const json::RecordDesc desc = json::record<InboxDraftReplyRequest>("InboxDraftReplyRequest", {
      json::required<&InboxDraftReplyRequest::loop_id>("loop_id"),
      json::optional<&InboxDraftReplyRequest::direction>("direction"),
      json::optional<&InboxDraftReplyRequest::partial_draft>("partial_draft"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DraftReplyRequest>) {
  static const json::RecordDesc desc = json::record<DraftReplyRequest>("DraftReplyRequest", {
      json::required<&DraftReplyRequest::email_id>("email_id"),
      json::optional<&DraftReplyRequest::loop_id>("loop_id"),
      json::required<&DraftReplyRequest::direction>("direction"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DraftReplyResponse>) {
  static const json::RecordDesc desc = json::record<DraftReplyResponse>("DraftReplyResponse", {
      json::required<&DraftReplyResponse::subject>("subject"),
      json::required<&DraftReplyResponse::body>("body"),
      json::optional<&DraftReplyResponse::situation>("situation"),
      json::defaulted<&DraftReplyResponse::sources>("sources"),
      json::optional<&DraftReplyResponse::context_preview>("context_preview"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxLoopActionRequest>) {
  static const json::RecordDesc desc = json::record<InboxLoopActionRequest>("InboxLoopActionRequest", {
      json::required<&InboxLoopActionRequest::action>("action"),
      json::optional<&InboxLoopActionRequest::snooze_until>("snooze_until"),
      json::optional<&InboxLoopActionRequest::contact_id>("contact_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxLoopActionResponse>) {
  static const json::RecordDesc desc = json::record<InboxLoopActionResponse>("InboxLoopActionResponse", {
      json::required<&InboxLoopActionResponse::ok>("ok"),
      json::optional<&InboxLoopActionResponse::loop_id>("loop_id"),
  });
  return desc;
}

const json::EnumDesc& describe(json::Tag<MailboxMutationProviderState>) {
  static const json::EnumDesc desc = json::enumeration<MailboxMutationProviderState>({"pending", "succeeded"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxMarkUnreadResponse>) {
  static const json::RecordDesc desc = json::record<InboxMarkUnreadResponse>("InboxMarkUnreadResponse", {
      json::required<&InboxMarkUnreadResponse::accepted>("accepted"),
      json::required<&InboxMarkUnreadResponse::loop_id>("loop_id"),
      json::required<&InboxMarkUnreadResponse::outbox_id>("outbox_id"),
      json::required<&InboxMarkUnreadResponse::provider_state>("provider_state"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<AttentionMarkDoneRequest>) {
  static const json::RecordDesc desc = json::record<AttentionMarkDoneRequest>("AttentionMarkDoneRequest", {
      json::optional<&AttentionMarkDoneRequest::apply_mailbox_disposition>("apply_mailbox_disposition"),
      json::optional<&AttentionMarkDoneRequest::complete_shared>("complete_shared"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<AttentionMarkDoneResponse>) {
  static const json::RecordDesc desc = json::record<AttentionMarkDoneResponse>("AttentionMarkDoneResponse", {
      json::required<&AttentionMarkDoneResponse::ok>("ok"),
      json::optional<&AttentionMarkDoneResponse::disposition_id>("disposition_id"),
      json::optional<&AttentionMarkDoneResponse::outbox_id>("outbox_id"),
      json::required<&AttentionMarkDoneResponse::shared_completed>("shared_completed"),
      json::required<&AttentionMarkDoneResponse::applied_mailbox>("applied_mailbox"),
      json::required<&AttentionMarkDoneResponse::allowed_effects>("allowed_effects"),
  });
  return desc;
}

}  // namespace voro::protocol
