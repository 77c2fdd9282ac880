#include "act/compose.h"

#include <fmt/format.h>

#include "act/local_plans.h"
#include "act/remote_execution.h"
#include "act/request_text.h"
#include "base/email_extract.h"
#include "base/text.h"

namespace voro::act {
namespace {

// Remote plans ran nowhere yet, so only their outcome is logged; local ones go through the executor, which runs
// nothing for an unconfirmed plan.
Result<void, actions::ActError> record_cancelled(actions::ActExecutor& executor, const PendingAct& pending) {
  if (has_remote_step(pending.plan)) {
    return executor.record_external_result(pending.plan, pending.summary, false, "cancelled");
  }
  auto outcome = executor.execute_confirmed(pending.plan, pending.summary, false);
  if (!outcome) return err(std::move(outcome).error());
  return {};
}

}  // namespace

std::optional<ActPreview> email_recipient_picker_preview(std::string_view request, std::string summary,
                                                         const std::optional<nlohmann::json>& details) {
  if (!details || !details->is_object()) return std::nullopt;
  const auto found = details->find("recipient_candidates");
  if (found == details->end() || !found->is_array()) return std::nullopt;
  EmailRecipientsPreview recipients{extract_calendar_query(request), std::string(request), {}};
  for (const auto& element : *found) {
    if (!element.is_object()) continue;
    const auto email = element.find("email");
    const auto source = element.find("source");
    if (email == element.end() || !email->is_string() || source == element.end() || !source->is_string()) continue;
    EmailRecipientCandidate candidate{email->get<std::string>(), std::nullopt, source->get<std::string>()};
    if (const auto name = element.find("display_name"); name != element.end() && name->is_string()) {
      candidate.display_name = name->get<std::string>();
    }
    recipients.candidates.push_back(std::move(candidate));
  }
  if (recipients.candidates.empty()) return std::nullopt;
  ActPreview preview;
  preview.summary = std::move(summary);
  preview.risk_level = protocol::RiskLevel::kHigh;
  preview.email_recipients = std::move(recipients);
  return preview;
}

std::string intent_with_selected_recipient(std::string_view base_request, std::string_view address) {
  if (const auto held = extract_email_from_text(base_request)) return replace_all(base_request, *held, address);
  const std::string lowered = ascii_lower(base_request);
  for (const std::string_view marker : {" saying ", " about "}) {
    if (const auto at = lowered.find(marker); at != std::string::npos) {
      return fmt::format("Send email to {}{}", address, base_request.substr(at));
    }
  }
  return fmt::format("Send email to {}", address);
}

Result<ActPreview, std::string> open_compose_email_for_origin(ActHandle& act, const SetVoroState& set_state,
                                                              PendingOrigin origin) {
  const std::uint64_t generation = act.generation();
  protocol::ActionPlan plan = empty_compose_plan();
  ActPreview preview;
  preview.summary = std::string(kComposeSummary);
  preview.steps.push_back(plan.steps.front().description);
  preview.risk_level = protocol::RiskLevel::kHigh;
  preview.email = email_preview(plan.steps);
  if (!act.store_pending_if_current(generation, std::move(plan), std::string(kComposeSummary), origin)) {
    return err(std::string(kAccountChangedText));
  }
  if (auto set = set_state(VoroState::Confirm); !set) return err(std::move(set.error()));
  return preview;
}

Result<void, std::string> cancel_pending_act(ActHandle& act, const SetVoroState& set_state) {
  TakenAct taken = act.take_pending();
  if (taken.pending) {
    auto recorded = record_cancelled(act.executor(), *taken.pending);
    if (!recorded && recorded.error().kind() != actions::ActError::Kind::NotConfirmed) {
      return err(recorded.error().text());
    }
  }
  return set_state(VoroState::Capturing);
}

}  // namespace voro::act
