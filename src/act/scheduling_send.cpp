#include "act/scheduling_send.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "act/provider_outcome.h"
#include "act/remote_execution.h"
#include "base/text.h"
#include "protocol/composio.h"
#include "scheduling/meeting_signature.h"
#include "scheduling/meeting_time.h"

namespace voro::act {
namespace {

constexpr std::string_view kConnectGmail = "Connect Gmail in Settings → Agents.";

// The first of the places that is present decides; a value there that is not a string means no id.
std::optional<std::string> first_present_id(const nlohmann::json& document, std::array<const char*, 2> top_level,
                                            const char* pointer) {
  const nlohmann::json* found = nullptr;
  if (document.is_object()) {
    for (const char* key : top_level) {
      if (const auto at = document.find(key); at != document.end()) {
        found = &*at;
        break;
      }
    }
  }
  const nlohmann::json::json_pointer under_data(pointer);
  if (!found && document.contains(under_data)) found = &document.at(under_data);
  if (!found || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

GmailIds extract_gmail_ids(std::string_view message) {
  const nlohmann::json document = nlohmann::json::parse(message, nullptr, false);
  if (document.is_discarded()) return {};
  return {first_present_id(document, {"threadId", "thread_id"}, "/data/threadId"),
          first_present_id(document, {"id", "message_id"}, "/data/id")};
}

protocol::SchedulingProposalCreateRequest proposal_registration(ProposalToSend proposal, GmailIds ids) {
  protocol::SchedulingProposalCreateRequest request;
  request.contact_id = std::move(proposal.contact_id);
  request.company_id = std::move(proposal.company_id);
  request.recipient_email = std::move(proposal.recipient_email);
  request.recipient_name = std::move(proposal.recipient_name);
  request.company_name = std::move(proposal.company_name);
  request.gmail_thread_id = std::move(ids.thread_id);
  request.gmail_message_id = std::move(ids.message_id);
  request.subject = std::move(proposal.subject);
  request.body = std::move(proposal.body);
  request.proposed_slots = std::move(proposal.proposed_slots);
  request.duration_minutes = proposal.duration_minutes;
  request.tz_offset_minutes = proposal.tz_offset_minutes;
  request.internal_team = std::move(proposal.internal_team);
  request.style = proposal.style.value_or(protocol::SchedulingProposalStyle::kDefault);
  return request;
}

net::Task<Result<std::string, std::string>> send_scheduling_proposal(ClientSource clients, SetVoroState set_state,
                                                                     ProposalToSend proposal) {
  auto request = clients();
  auto client = co_await std::move(request);
  if (!client) co_return err(client.error().text());
  net::CancelToken no_limit;
  auto connections = co_await client->composio_connections(std::move(no_limit));
  if (!connections) co_return err(connections.error().text());
  const auto gmail = std::find_if(connections->connections.begin(), connections->connections.end(),
                                  [](const protocol::ComposioConnection& c) { return c.provider == "gmail"; });
  if (gmail == connections->connections.end()) co_return err(std::string(kConnectGmail));

  protocol::ComposioExecuteRequest send{
      gmail->id,
      "composio_gmail_send",
      {{"to", proposal.recipient_email}, {"subject", proposal.subject}, {"body", proposal.body}}};
  net::CancelToken no_send_limit;
  auto sent = co_await client->composio_execute(std::move(send), std::move(no_send_limit));
  if (!sent) co_return err(sent.error().text());
  // A send the provider took but has not confirmed goes out later, most likely: the proposal is registered as for
  // a sent one, so that its reply is watched and the user is not led to send it twice. A message kept as a draft
  // was not sent: nobody will answer it.
  const StepResult outcome = judge_composio_answer("composio_gmail_send", *sent);
  if (outcome.outcome == ProviderOutcome::kFailed || outcome.outcome == ProviderOutcome::kDraft) {
    co_return err(outcome.text);
  }

  // The e-mail has gone out, or will; from here a failure is reported but not undone.
  protocol::SchedulingProposalCreateRequest registration =
      proposal_registration(std::move(proposal), extract_gmail_ids(sent->message));
  std::string path = "/v1/scheduling/proposals";
  net::CancelToken no_registration_limit;
  auto registered = co_await client->post_json<protocol::SchedulingProposalResponse>(
      std::move(path), std::move(registration), client::Auth::Bearer, std::move(no_registration_limit));
  if (!registered) co_return err(registered.error().text());
  (void)set_state(VoroState::Capturing);  // the proposal is out; the notch only goes back to watching
  co_return std::string(outcome.outcome == ProviderOutcome::kPending ? kProposalPendingText : kProposalSentText);
}

std::vector<std::string> booking_attendees(const std::string& recipient_email,
                                           const std::vector<protocol::SchedulingTeamMember>& team) {
  std::vector<std::string> attendees{recipient_email};
  for (const protocol::SchedulingTeamMember& member : team) {
    if (!member.required || member.email.empty()) continue;
    const std::string key = ascii_lower(member.email);
    const bool listed = std::any_of(attendees.begin(), attendees.end(),
                                    [&](const std::string& attendee) { return ascii_lower(attendee) == key; });
    if (!listed) attendees.push_back(member.email);
  }
  return attendees;
}

protocol::ActionPlan booking_plan(const SlotToBook& slot, const scheduling::UtcOffsetAt& offset_at) {
  nlohmann::json params = {
      {"title", slot.title},
      {"start_iso", scheduling::normalize_calendar_start_iso(slot.start_iso, offset_at)},
      {"duration_minutes", slot.duration_minutes},
      {"attendees", booking_attendees(slot.recipient_email, slot.internal_team)},
      {"description", scheduling::ensure_voro_meeting_signature(std::nullopt)},
      {"add_meet", slot.add_meet},
  };
  protocol::ActionStep step{"composio_calendar_create_event", std::move(params), fmt::format("Book {}", slot.title)};
  return protocol::ActionPlan{{std::move(step)}, true, protocol::RiskLevel::kHigh};
}

net::Task<Result<std::string, std::string>> book_scheduling_slot(ClientSource clients, SetVoroState set_state,
                                                                 CrmStepRunner* crm,
                                                                 scheduling::ReferenceTime reference, SlotToBook slot) {
  auto running =
      execute_remote_plan(clients, crm, reference.offset_minutes, booking_plan(slot, scheduling::offsets_of(reference)));
  auto booked = co_await std::move(running);
  if (!booked) co_return err(std::move(booked.error()));

  // The event exists now; a failed mark is reported but the event stays.
  auto request = clients();
  auto client = co_await std::move(request);
  if (!client) co_return err(client.error().text());
  std::string proposal_id = std::move(slot.proposal_id);
  std::optional<std::string> no_event_id;  // the created event's id is not carried
  net::CancelToken no_limit;
  auto marked = co_await client->scheduling_mark_booked(std::move(proposal_id), std::move(no_event_id),
                                                        std::move(no_limit));
  if (!marked) co_return err(marked.error().text());
  (void)set_state(VoroState::Capturing);
  co_return std::move(*booked);
}

}  // namespace voro::act
