#pragma once
// What the user does with one inbox loop or attention decision: ask about it, draft a reply, act on it, mark its
// mail unread, mark the decision done. One request and one response per command; every response reaches the
// web interface as read.
//
//   POST /v1/inbox/ask                            InboxAskRequest           InboxAskResponse
//   POST /v1/inbox/draft-reply                    InboxDraftReplyRequest    DraftReplyResponse
//   POST /v1/home/draft-reply                     DraftReplyRequest         DraftReplyResponse
//   POST /v1/inbox/loops/{loop id}/action         InboxLoopActionRequest    InboxLoopActionResponse
//   POST /v1/inbox/loops/{loop id}/mark-unread    {}                        InboxMarkUnreadResponse
//   POST /v1/inbox/attention/{decision id}/mark-done
//                                                 AttentionMarkDoneRequest  AttentionMarkDoneResponse

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/draft_source_chip.h"
#include "protocol/inbox_attention.h"
#include "protocol/json/descriptor.h"

namespace voro::protocol {

struct InboxAskRequest {
  std::string loop_id;
  std::string question;
};
const json::RecordDesc& describe(json::Tag<InboxAskRequest>);

struct InboxAskResponse {
  std::string content;
};
const json::RecordDesc& describe(json::Tag<InboxAskResponse>);

struct InboxDraftReplyRequest {
  std::string loop_id;
  std::optional<std::string> direction;      // free-text instruction for the reply
  std::optional<std::string> partial_draft;  // what the user has written so far
};
const json::RecordDesc& describe(json::Tag<InboxDraftReplyRequest>);

// The home screen drafts by e-mail; it never names a loop on that path.
struct DraftReplyRequest {
  std::string email_id;
  std::optional<std::string> loop_id;
  std::string direction;
};
const json::RecordDesc& describe(json::Tag<DraftReplyRequest>);

// The answer of both draft-reply routes.
struct DraftReplyResponse {
  std::string subject;
  std::string body;
  std::optional<std::string> situation;              // the situation the reply answers
  std::vector<wiki_draft::DraftSourceChip> sources;  // what the draft drew on
  std::optional<std::string> context_preview;
};
const json::RecordDesc& describe(json::Tag<DraftReplyResponse>);

// The action text is the service's vocabulary and is passed on unchecked.
struct InboxLoopActionRequest {
  std::string action;
  std::optional<std::string> snooze_until;
  std::optional<std::string> contact_id;
};
const json::RecordDesc& describe(json::Tag<InboxLoopActionRequest>);

struct InboxLoopActionResponse {
  bool ok = false;
  std::optional<std::string> loop_id;
};
const json::RecordDesc& describe(json::Tag<InboxLoopActionResponse>);

// How far the mailbox provider has carried out a queued change.
enum class MailboxMutationProviderState : std::uint8_t { kPending, kSucceeded };
const json::EnumDesc& describe(json::Tag<MailboxMutationProviderState>);

struct InboxMarkUnreadResponse {
  bool accepted = false;
  std::string loop_id;
  std::string outbox_id;  // the queued mailbox change
  MailboxMutationProviderState provider_state = MailboxMutationProviderState::kPending;
};
const json::RecordDesc& describe(json::Tag<InboxMarkUnreadResponse>);

// With both choices none the body is {} and the service applies its own defaults.
struct AttentionMarkDoneRequest {
  std::optional<bool> apply_mailbox_disposition;
  std::optional<bool> complete_shared;
};
const json::RecordDesc& describe(json::Tag<AttentionMarkDoneRequest>);

struct AttentionMarkDoneResponse {
  bool ok = false;
  std::optional<std::string> disposition_id;
  std::optional<std::string> outbox_id;
  bool shared_completed = false;
  bool applied_mailbox = false;
  AttentionAllowedEffects allowed_effects;
};
const json::RecordDesc& describe(json::Tag<AttentionMarkDoneResponse>);

}  // namespace voro::protocol
