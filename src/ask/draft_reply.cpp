#include "ask/draft_reply.h"

#include <fmt/format.h>

#include "base/text.h"
#include "protocol/json/record.h"

namespace voro::ask {
namespace {

std::atomic<bool> permission_prompt_shown{false};

}  // namespace

const protocol::json::RecordDesc& describe(protocol::json::Tag<DraftSourceChip>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<DraftSourceChip>("DraftSourceChip", {
      json::required<&DraftSourceChip::label>("label"),
      json::required<&DraftSourceChip::kind>("kind"),
  });
  return desc;
}

const protocol::json::RecordDesc& describe(protocol::json::Tag<WikiSuggestionChip>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<WikiSuggestionChip>("WikiSuggestionChip", {
      json::required<&WikiSuggestionChip::fact_key>("fact_key"),
      json::required<&WikiSuggestionChip::value>("value"),
      json::required<&WikiSuggestionChip::label>("label"),
  });
  return desc;
}

const protocol::json::RecordDesc& describe(protocol::json::Tag<DraftPermissionPrompt>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<DraftPermissionPrompt>("DraftPermissionPrompt", {
      json::required<&DraftPermissionPrompt::needs_accessibility>("needs_accessibility"),
      json::required<&DraftPermissionPrompt::needs_screen_recording>("needs_screen_recording"),
  });
  return desc;
}

const protocol::json::RecordDesc& describe(protocol::json::Tag<DraftReplyEvent>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<DraftReplyEvent>("DraftReplyEvent", {
      json::required<&DraftReplyEvent::body>("body"),
      json::required<&DraftReplyEvent::loading>("loading"),
      json::optional<&DraftReplyEvent::error>("error"),
      json::defaulted<&DraftReplyEvent::sources>("sources").omit_when_empty(),
      json::optional<&DraftReplyEvent::contact_hint>("contact_hint"),
      json::optional<&DraftReplyEvent::contact_id>("contact_id"),
      json::required<&DraftReplyEvent::delivery>("delivery"),
      json::defaulted<&DraftReplyEvent::wiki_suggestions>("wiki_suggestions").omit_when_empty(),
      json::optional<&DraftReplyEvent::permission_prompt>("permission_prompt"),
  });
  return desc;
}

DraftReplyEvent DraftReplyEvent::loading_event() {
  DraftReplyEvent event;
  event.loading = true;
  event.delivery = "notch";
  return event;
}

protocol::RequestContext synthetic_email_context(const std::optional<std::string>& contact_name,
                                                 const std::optional<std::string>& contact_email,
                                                 const std::optional<std::string>& thread_subject) {
  const std::string name = contact_name.value_or("Contact");
  const std::string email = contact_email.value_or("");
  const std::string subject = thread_subject.value_or("Email thread");
  return protocol::RequestContext{"Mail", fmt::format("{} — {}", subject, name),
                                  fmt::format("From: {}\nSubject: {}", email, subject), std::nullopt};
}

protocol::wiki_draft::SurfaceHint infer_surface_hint(const protocol::RequestContext& context) {
  using protocol::wiki_draft::SurfaceHint;
  const std::string text = ascii_lower(fmt::format("{} {}", context.app_name, context.window_title));
  if (contains(text, "linkedin")) return SurfaceHint::kLinkedin;
  if (contains(text, "slack")) return SurfaceHint::kSlack;
  if (contains(text, "mail") || contains(text, "outlook")) return SurfaceHint::kEmail;
  return SurfaceHint::kUnknown;
}

Result<DraftFetchResult, std::string> map_draft_response(
    const protocol::wiki_draft::ThreadDraftReplyResponse& response) {
  const std::string_view body = trim(response.body);
  if (body.empty()) return err(std::string(kEmptyDraft));
  DraftFetchResult result;
  result.body = std::string(body);
  for (const auto& chip : response.sources) result.sources.push_back({chip.label, chip.kind});
  if (response.wiki_suggestions) {
    for (const auto& fact : *response.wiki_suggestions) {
      result.wiki_suggestions.push_back({fact.fact_key, fact.value, fact.label});
    }
  }
  result.contact_id = response.contact_id;
  if (response.contact_id) result.contact_hint = std::string(kKnownContact);
  return result;
}

std::vector<DraftSourceChip> screen_only_sources() { return {DraftSourceChip{"Screen", "context"}}; }

bool take_permission_prompt_turn() { return !permission_prompt_shown.exchange(true); }

}  // namespace voro::ask
