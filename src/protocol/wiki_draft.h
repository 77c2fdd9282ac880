#pragma once
// A reply drafted by the Voro service for the conversation open in some application, with the sources it drew
// on and the account facts it proposes to save to the contact's wiki (POST /v1/draft-reply).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/completion.h"
#include "protocol/draft_source_chip.h"
#include "protocol/json/descriptor.h"

namespace voro::protocol::wiki_draft {

// The kind of place the reply will be typed into.
enum class SurfaceHint : std::uint8_t { kEmail, kLinkedin, kSlack, kUnknown };
const json::EnumDesc& describe(json::Tag<SurfaceHint>);

// Written only; every optional part is left out when none, and a present empty history is written as [].
struct ThreadDraftReplyRequest {
  RequestContext thread_context;
  std::optional<std::vector<ContextSnapshot>> context_history;
  std::optional<VisionPayload> vision;
  std::optional<std::string> partial_draft;  // what the user has typed already
  std::optional<std::string> direction;      // the user's instruction for the draft
  std::optional<SurfaceHint> surface_hint;
};
const json::RecordDesc& describe(json::Tag<ThreadDraftReplyRequest>);

// A fact the service proposes to save to the contact's wiki.
struct WikiFactSuggestion {
  std::string fact_key;
  std::string value;
  std::string label;  // shown to the user
};
const json::RecordDesc& describe(json::Tag<WikiFactSuggestion>);

// Read only. `delivery` and `refine_token` are the service's and pass through unread here.
struct ThreadDraftReplyResponse {
  std::string body;
  std::string delivery;
  std::optional<std::string> contact_id;
  std::optional<std::string> deal_id;
  std::vector<DraftSourceChip> sources;
  std::optional<std::string> refine_token;
  std::optional<std::vector<WikiFactSuggestion>> wiki_suggestions;  // none and an empty list are told apart
};
const json::RecordDesc& describe(json::Tag<ThreadDraftReplyResponse>);

}  // namespace voro::protocol::wiki_draft
