#pragma once
// Product-usage events from the web interface, forwarded to the Voro service one record per event. Only names of
// a fixed allow-list are sent; nothing is queued, retried or stored, so an event that cannot be sent is lost. The
// web interface ignores every answer of the command, so a failure here never stops a flow.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::services {

// The accepted names, in their order; each is sent as written here.
inline constexpr std::array<std::string_view, 24> kProductEventNames = {
    "app_first_run",
    "activation_dossier_cta_draft_reply",
    "activation_dossier_cta_open_full",
    "activation_dossier_cta_show_day",
    "activation_onboarding_reveal_viewed",
    "retention_follow_up_review_opened",
    "retention_crm_review_opened",
    "retention_day2_return",
    "nudge_shown",
    "nudge_opened",
    "signal_shown",
    "signal_dismissed",
    "signal_expired",
    "signal_ambient_opened",
    "first_dossier_viewed",
    "draft_edit_bucket",
    "library_opened",
    "library_search_used",
    "call_page_opened",
    "transcript_rail_opened",
    "evidence_click",
    "today_view_opened",
    "heat_view_opened",
    "pipeline_view_opened",
};

// One name of the allow-list.
class ClientProductEvent {
 public:
  // The entry whose name equals `name` byte for byte (case-sensitive, nothing trimmed), or none.
  static std::optional<ClientProductEvent> from_name(std::string_view name);
  std::string_view name() const { return kProductEventNames[index_]; }

 private:
  explicit ClientProductEvent(std::size_t index) : index_(index) {}
  std::size_t index_;
};

inline constexpr std::string_view kNotAllowlistedText = "event name is not allowlisted";
// The platform field the service groups events by; it keeps the one value it has always had.
inline constexpr std::string_view kProductEventPlatform = "macos";

// `product_event`: checks the trimmed name against the allow-list (nothing is sent otherwise), then posts the
// event with the program's version and the platform under the user's session. Answers null, or the text of what
// failed: "event name is not allowlisted", the session's error, or the client error's text.
void register_product_event_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::services
