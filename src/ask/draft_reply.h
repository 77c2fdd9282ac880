#pragma once
// Draft replies for the conversation in front: the records the command reports its steps with
// ("voro://draft-reply"), and the rules that choose the thread's context, name its surface and read the service's
// answer.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "protocol/completion.h"
#include "protocol/json/descriptor.h"
#include "protocol/wiki_draft.h"

namespace voro::ask {

inline constexpr std::string_view kDraftReplyEvent = "voro://draft-reply";
inline constexpr std::string_view kDraftReplyPath = "/v1/draft-reply";
inline constexpr std::string_view kEmptyDraft = "Draft came back empty — try again with the thread visible.";
inline constexpr std::string_view kKnownContact = "Known contact";

// A source of the draft, shown as a chip: {"label", "kind"}.
struct DraftSourceChip {
  std::string label;
  std::string kind;
  bool operator==(const DraftSourceChip&) const = default;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<DraftSourceChip>);

// An account fact the service suggests remembering: {"fact_key", "value", "label"}.
struct WikiSuggestionChip {
  std::string fact_key;
  std::string value;
  std::string label;
  bool operator==(const WikiSuggestionChip&) const = default;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<WikiSuggestionChip>);

// The permissions the notch should ask for: {"needs_accessibility", "needs_screen_recording"}.
struct DraftPermissionPrompt {
  bool needs_accessibility = false;
  bool needs_screen_recording = false;
  bool operator==(const DraftPermissionPrompt&) const = default;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<DraftPermissionPrompt>);

// The payload of every step and the command's result. Keys in field order; absent optionals and empty lists are
// left out, so the loading event is exactly {"body":"","loading":true,"delivery":"notch"}.
struct DraftReplyEvent {
  std::string body;
  bool loading = false;
  std::optional<std::string> error;
  std::vector<DraftSourceChip> sources;
  std::optional<std::string> contact_hint;
  std::optional<std::string> contact_id;
  std::string delivery = "notch";
  std::vector<WikiSuggestionChip> wiki_suggestions;
  std::optional<DraftPermissionPrompt> permission_prompt;

  static DraftReplyEvent loading_event();
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<DraftReplyEvent>);

// The service's answer after mapping, before delivery.
struct DraftFetchResult {
  std::string body;  // trimmed, never empty for an answer
  std::vector<DraftSourceChip> sources;
  std::vector<WikiSuggestionChip> wiki_suggestions;
  std::optional<std::string> contact_hint;
  std::optional<std::string> contact_id;
};

// "Mail", "{subject} — {name}", "From: {email}\nSubject: {subject}"; defaults "Contact", "", "Email thread".
protocol::RequestContext synthetic_email_context(const std::optional<std::string>& contact_name,
                                                 const std::optional<std::string>& contact_email,
                                                 const std::optional<std::string>& thread_subject);
// linkedin, then slack, then mail or outlook ("email"), else unknown; on the lower-cased name and title.
protocol::wiki_draft::SurfaceHint infer_surface_hint(const protocol::RequestContext& context);
// The trimmed body, the chips and facts in order, "Known contact" with a contact id; a blank body is kEmptyDraft.
Result<DraftFetchResult, std::string> map_draft_response(const protocol::wiki_draft::ThreadDraftReplyResponse& response);
// The one chip of a draft that failed: {"Screen", "context"}.
std::vector<DraftSourceChip> screen_only_sources();

// Set the first time a notch fallback finds a permission missing: the prompt is offered at most once per run.
// Taken with one atomic exchange, so of two fallbacks racing only one carries it.
bool take_permission_prompt_turn();

}  // namespace voro::ask
