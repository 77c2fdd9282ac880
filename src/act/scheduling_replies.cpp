#include "act/scheduling_replies.h"

#include <limits>

#include <fmt/format.h>

#include "base/text.h"
#include "protocol/json/record.h"
#include "scheduling/announced_start.h"
#include "scheduling/meeting_subject.h"

namespace voro::act {
namespace {

constexpr std::string_view kReplyObjective = "Intro";

std::string company_meeting_subject(const std::optional<std::string>& company) {
  return scheduling::scheduling_meeting_subject(
      company ? std::optional<std::string_view>(*company) : std::nullopt, std::nullopt, kReplyObjective);
}

// The fields a reply notification and a proposal share with the card by name.
template <class Source>
SchedulingReplyPreview with_shared_fields(Source& source) {
  SchedulingReplyPreview preview;
  preview.recipient_name = std::move(source.recipient_name);
  preview.company_name = std::move(source.company_name);
  preview.selected_start_iso = std::move(source.selected_start_iso);
  preview.duration_minutes = source.duration_minutes;
  preview.recipient_email = std::move(source.recipient_email);
  preview.internal_team = std::move(source.internal_team);
  preview.calendar_checked = source.calendar_checked;
  preview.calendar_conflict = source.calendar_conflict;
  preview.conflict_event_title = std::move(source.conflict_event_title);
  preview.alternative_slots = std::move(source.alternative_slots);
  return preview;
}

// The card's offered and chosen starts as the recipient was told them, empty where that cannot be known. A chosen
// start that is one of the offered ones was told with that slot's label.
void told_starts(SchedulingReplyPreview& preview, const scheduling::ProposalZone& zone,
                 const scheduling::ZoneRules& local) {
  const auto told = [&](const std::string& start, std::string_view label) {
    return scheduling::announced_start(start, label, zone, local).value_or("");
  };
  if (preview.selected_start_iso) {
    std::string_view label;
    for (const auto& slot : preview.slots) {
      if (slot.start_iso == *preview.selected_start_iso) label = slot.label;
    }
    preview.selected_start_iso = told(*preview.selected_start_iso, label);
  }
  // Times offered instead of a conflicting choice are written and labelled as the offered ones are.
  for (auto* slots : {&preview.slots, &preview.alternative_slots}) {
    for (auto& slot : *slots) {
      slot.start_iso = told(slot.start_iso, slot.label);
      slot.end_iso = told(slot.end_iso, slot.label);
    }
  }
}

// A proposal's card before its title and ambiguity are decided.
SchedulingReplyPreview from_proposal(protocol::SchedulingProposalResponse& proposal,
                                     const scheduling::ZoneRules& local) {
  SchedulingReplyPreview preview = with_shared_fields(proposal);
  preview.proposal_id = std::move(proposal.id);
  preview.reply_snippet = std::move(proposal.reply_snippet).value_or("");
  preview.slot_index = proposal.selected_slot_index;
  preview.slots = std::move(proposal.proposed_slots);
  told_starts(preview, {proposal.tz_offset_minutes, std::move(proposal.created_at)}, local);
  return preview;
}

net::Task<Result<client::VoroClient, std::string>> client_from(const ClientSource& clients) {
  auto request = clients();
  auto client = co_await std::move(request);
  if (!client) co_return err(client.error().text());
  co_return std::move(*client);
}

}  // namespace

SchedulingReplyPreview notification_reply_preview(protocol::SchedulingReplyNotification reply,
                                                  const scheduling::ZoneRules& local) {
  std::string title = reply.subject ? std::move(*reply.subject) : company_meeting_subject(reply.company_name);
  SchedulingReplyPreview preview = with_shared_fields(reply);
  preview.proposal_id = std::move(reply.proposal_id);
  preview.title = std::move(title);
  preview.reply_snippet = std::move(reply.reply_snippet);
  preview.ambiguous = reply.ambiguous;
  // An index beyond any list the service could have offered reads as no slot.
  if (reply.slot_index && *reply.slot_index <= std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
    preview.slot_index = static_cast<std::int64_t>(*reply.slot_index);
  }
  preview.slots = std::move(reply.proposed_slots);
  told_starts(preview, {}, local);
  return preview;
}

SchedulingReplyPreview proposal_to_reply_preview(protocol::SchedulingProposalResponse proposal,
                                                 const scheduling::ZoneRules& local) {
  const bool chosen = proposal.selected_slot_index || proposal.selected_start_iso;
  std::string title =
      trim(proposal.subject).empty() ? company_meeting_subject(proposal.company_name) : std::move(proposal.subject);
  SchedulingReplyPreview preview = from_proposal(proposal, local);
  preview.ambiguous = !chosen;
  preview.title = std::move(title);
  return preview;
}

SchedulingReplyPreview selected_slot_preview(protocol::SchedulingProposalResponse proposal,
                                             const scheduling::ZoneRules& local) {
  SchedulingReplyPreview preview = from_proposal(proposal, local);
  preview.title = fmt::format("Call with {}", preview.recipient_name);
  return preview;
}

net::Task<Result<std::vector<SchedulingReplyPreview>, std::string>> check_scheduling_replies(
    ClientSource clients, std::shared_ptr<platform::EventEmitter> events, scheduling::ZoneRules local) {
  auto connecting = client_from(clients);
  auto client = co_await std::move(connecting);
  if (!client) co_return err(std::move(client.error()));
  std::string path = "/v1/scheduling/check-replies";
  const nlohmann::json empty_body = nlohmann::json::object();
  net::CancelToken no_limit;
  auto checked = co_await client->post_json<protocol::SchedulingCheckRepliesResponse>(
      std::move(path), empty_body, client::Auth::Bearer, std::move(no_limit));
  if (!checked) co_return err(checked.error().text());
  std::vector<SchedulingReplyPreview> previews;
  for (auto& reply : checked->notifications) previews.push_back(notification_reply_preview(std::move(reply), local));
  // One announcement per check, whatever number of replies came; the answer carries them all.
  if (!previews.empty() && events) (void)events->emit(kSchedulingReplyEvent, protocol::json::to_raw(previews.front()));
  co_return previews;
}

net::Task<Result<SchedulingReplyPreview, std::string>> select_scheduling_slot(ClientSource clients,
                                                                              std::string proposal_id,
                                                                              std::uint64_t slot_index,
                                                                              scheduling::ZoneRules local) {
  auto connecting = client_from(clients);
  auto client = co_await std::move(connecting);
  if (!client) co_return err(std::move(client.error()));
  net::CancelToken no_limit;
  auto selected = co_await client->scheduling_select_slot(std::move(proposal_id), slot_index, std::move(no_limit));
  if (!selected) co_return err(selected.error().text());
  co_return selected_slot_preview(std::move(*selected), local);
}

net::Task<Result<std::vector<SchedulingReplyPreview>, std::string>> list_replied_proposals(
    ClientSource clients, scheduling::ZoneRules local) {
  auto connecting = client_from(clients);
  auto client = co_await std::move(connecting);
  if (!client) co_return err(std::move(client.error()));
  std::string path = "/v1/scheduling/proposals/replied";
  net::CancelToken no_limit;
  auto replied = co_await client->get_json<std::vector<protocol::SchedulingProposalResponse>>(
      std::move(path), client::Auth::Bearer, std::move(no_limit));
  if (!replied) co_return err(replied.error().text());
  std::vector<SchedulingReplyPreview> previews;
  for (auto& proposal : *replied) previews.push_back(proposal_to_reply_preview(std::move(proposal), local));
  co_return previews;
}

net::Task<Result<std::vector<protocol::SchedulingProposalResponse>, std::string>> list_waiting_proposals(
    ClientSource clients) {
  auto connecting = client_from(clients);
  auto client = co_await std::move(connecting);
  if (!client) co_return err(std::move(client.error()));
  std::string path = "/v1/scheduling/proposals";
  net::CancelToken no_limit;
  auto waiting = co_await client->get_json<std::vector<protocol::SchedulingProposalResponse>>(
      std::move(path), client::Auth::Bearer, std::move(no_limit));
  if (!waiting) co_return err(waiting.error().text());
  co_return std::move(*waiting);
}

}  // namespace voro::act
