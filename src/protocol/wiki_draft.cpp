#include "protocol/wiki_draft.h"

#include "protocol/json/record.h"

namespace voro::protocol::wiki_draft {

const json::EnumDesc& describe(json::Tag<SurfaceHint>) {
  static const json::EnumDesc desc = json::enumeration<SurfaceHint>({"email", "linkedin", "slack", "unknown"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<ThreadDraftReplyRequest>) {
  static const json::RecordDesc desc = json::record<ThreadDraftReplyRequest>("ThreadDraftReplyRequest", {
      json::required<&ThreadDraftReplyRequest::thread_context>("thread_context"),
      json::optional<&ThreadDraftReplyRequest::context_history>("context_history"),
      json::optional<&ThreadDraftReplyRequest::vision>("vision"),
      json::optional<&ThreadDraftReplyRequest::partial_draft>("partial_draft"),
      json::optional<&ThreadDraftReplyRequest::direction>("direction"),
      json::optional<&ThreadDraftReplyRequest::surface_hint>("surface_hint"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<WikiFactSuggestion>) {
  static const json::RecordDesc desc = json::record<WikiFactSuggestion>("WikiFactSuggestion", {
      json::required<&WikiFactSuggestion::fact_key>("fact_key"),
      json::required<&WikiFactSuggestion::value>("value"),
      json::required<&WikiFactSuggestion::label>("label"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ThreadDraftReplyResponse>) {
  static const json::RecordDesc desc = json::record<ThreadDraftReplyResponse>("ThreadDraftReplyResponse", {
      json::required<&ThreadDraftReplyResponse::body>("body"),
      json::required<&ThreadDraftReplyResponse::delivery>("delivery"),
      json::optional<&ThreadDraftReplyResponse::contact_id>("contact_id"),
      json::optional<&ThreadDraftReplyResponse::deal_id>("deal_id"),
      json::defaulted<&ThreadDraftReplyResponse::sources>("sources"),
      json::optional<&ThreadDraftReplyResponse::refine_token>("refine_token"),
      json::optional<&ThreadDraftReplyResponse::wiki_suggestions>("wiki_suggestions"),
  });
  return desc;
}

}  // namespace voro::protocol::wiki_draft
