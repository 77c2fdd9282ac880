// The client's named operations: each is one request of fixed method, path, body record and answer record.
// Paths are named before they are awaited (see net/runtime.h).
#include "client/voro_client.h"

#include "client/url_encode.h"

namespace voro::client {

net::Task<Result<protocol::TeamListResponse, ClientError>> VoroClient::list_teams(net::CancelToken cancel) {
  std::string path = "/v1/teams";
  co_return co_await get_json<protocol::TeamListResponse>(std::move(path), Auth::Bearer, std::move(cancel));
}

net::Task<Result<std::vector<protocol::CrmContact>, ClientError>> VoroClient::list_contacts(net::CancelToken cancel) {
  std::string path = "/v1/crm/contacts";
  co_return co_await get_json<std::vector<protocol::CrmContact>>(std::move(path), Auth::Bearer, std::move(cancel));
}

net::Task<Result<protocol::TeamMembersResponse, ClientError>> VoroClient::list_team_members(
    net::CancelToken cancel) {
  std::string path = "/v1/team/members";
  co_return co_await get_json<protocol::TeamMembersResponse>(std::move(path), Auth::Bearer, std::move(cancel));
}

net::Task<Result<protocol::ComposioConnectionsResponse, ClientError>> VoroClient::composio_connections(
    net::CancelToken cancel) {
  std::string path = "/v1/composio/connections";
  const nlohmann::json empty_body = nlohmann::json::object();
  co_return co_await post_json<protocol::ComposioConnectionsResponse>(std::move(path), empty_body,
                                                                      Auth::Bearer, std::move(cancel));
}

net::Task<Result<protocol::ComposioConnectionsResponse, ClientError>> VoroClient::composio_disconnect(
    protocol::ComposioDisconnectRequest request, net::CancelToken cancel) {
  std::string path = "/v1/composio/disconnect";
  co_return co_await post_json<protocol::ComposioConnectionsResponse>(std::move(path), std::move(request),
                                                                      Auth::Bearer, std::move(cancel));
}

net::Task<Result<protocol::ComposioExecuteResponse, ClientError>> VoroClient::composio_execute(
    protocol::ComposioExecuteRequest request, net::CancelToken cancel) {
  std::string path = "/v1/composio/execute";
  co_return co_await post_json<protocol::ComposioExecuteResponse>(std::move(path), std::move(request),
                                                                  Auth::Bearer, std::move(cancel));
}

net::Task<Result<protocol::SchedulingSuggestSlotsResponse, ClientError>> VoroClient::scheduling_suggest_slots(
    protocol::SchedulingSuggestSlotsRequest request, net::CancelToken cancel) {
  std::string path = "/v1/scheduling/suggest-slots";
  co_return co_await post_json<protocol::SchedulingSuggestSlotsResponse>(std::move(path), std::move(request),
                                                                         Auth::Bearer, std::move(cancel));
}

net::Task<Result<protocol::SchedulingProposalResponse, ClientError>> VoroClient::scheduling_select_slot(
    std::string proposal_id, std::uint64_t slot_index, net::CancelToken cancel) {
  std::string path = route("/v1/scheduling/proposals/{}/select-slot", proposal_id);
  protocol::SchedulingSelectSlotRequest body{slot_index};
  co_return co_await post_json<protocol::SchedulingProposalResponse>(std::move(path), std::move(body), Auth::Bearer,
                                                                     std::move(cancel));
}

net::Task<Result<protocol::SchedulingProposalResponse, ClientError>> VoroClient::scheduling_mark_booked(
    std::string proposal_id, std::optional<std::string> calendar_event_id, net::CancelToken cancel) {
  std::string path = route("/v1/scheduling/proposals/{}/booked", proposal_id);
  const nlohmann::json body = {
      {"calendar_event_id", calendar_event_id ? nlohmann::json(*calendar_event_id) : nlohmann::json(nullptr)}};
  co_return co_await post_json<protocol::SchedulingProposalResponse>(std::move(path), body, Auth::Bearer,
                                                                     std::move(cancel));
}

net::Task<Result<protocol::CalendarResponse, ClientError>> VoroClient::calendar_search(
    protocol::CalendarRequest request, net::CancelToken cancel) {
  std::string path = "/v1/home/calendar";
  co_return co_await post_json<protocol::CalendarResponse>(std::move(path), std::move(request), Auth::Bearer,
                                                           std::move(cancel));
}

net::Task<Result<protocol::CalendarResponse, ClientError>> VoroClient::home_calendar(protocol::CalendarRequest request,
                                                                                    net::CancelToken cancel) {
  co_return co_await calendar_search(std::move(request), std::move(cancel));
}

net::Task<Result<protocol::CompleteResponse, ClientError>> VoroClient::complete(protocol::CompleteRequest request,
                                                                                net::CancelToken cancel) {
  std::string path = "/v1/complete";
  co_return co_await post_json<protocol::CompleteResponse>(std::move(path), std::move(request), Auth::Bearer,
                                                           std::move(cancel));
}

net::Task<Result<protocol::PlanActionResponse, ClientError>> VoroClient::plan_action(
    protocol::PlanActionRequest request, net::CancelToken cancel) {
  std::string path = "/v1/plan-action";
  co_return co_await post_json<protocol::PlanActionResponse>(std::move(path), std::move(request), Auth::Bearer,
                                                             std::move(cancel));
}

net::Task<Result<protocol::CallCalendarSignalsResponse, ClientError>> VoroClient::call_calendar_signals(
    protocol::CallCalendarSignalsRequest request, net::CancelToken cancel) {
  std::string path = "/v1/calls/calendar-signals";
  co_return co_await post_json<protocol::CallCalendarSignalsResponse>(std::move(path), std::move(request),
                                                                      Auth::Bearer, std::move(cancel));
}

net::Task<Result<protocol::wiki_draft::WikiBriefingDeal, ClientError>> VoroClient::memory_deal_profile(
    std::string deal_id, net::CancelToken cancel) {
  std::string path = route("/v1/memory/deals/{}/profile", deal_id);
  auto answer = co_await get_json<protocol::memory::DealProfileResponse>(std::move(path), Auth::Bearer,
                                                                         std::move(cancel));
  if (!answer) co_return err(std::move(answer.error()));
  co_return std::move(answer->profile);
}


net::Task<Result<protocol::memory::ContactProfileSnapshot, ClientError>> VoroClient::memory_profile(
    std::string contact_id, net::CancelToken cancel) {
  std::string path = route("/v1/memory/contacts/{}/profile", contact_id);
  co_return co_await get_json<protocol::memory::ContactProfileSnapshot>(std::move(path), Auth::Bearer,
                                                                         std::move(cancel));
}

net::Task<Result<protocol::memory::ActivityResponse, ClientError>> VoroClient::memory_activity(
    std::string contact_id, std::int64_t limit, net::CancelToken cancel) {
  std::string path = route("/v1/memory/contacts/{}/activity?limit={}", contact_id, limit);
  co_return co_await get_json<protocol::memory::ActivityResponse>(std::move(path), Auth::Bearer, std::move(cancel));
}

net::Task<Result<protocol::memory::ProfileChangesResponse, ClientError>> VoroClient::memory_contact_changes(
    std::string contact_id, std::string since_checkpoint, net::CancelToken cancel) {
  std::string path = route("/v1/memory/contacts/{}/changes?since_checkpoint={}", contact_id, since_checkpoint);
  co_return co_await get_json<protocol::memory::ProfileChangesResponse>(std::move(path), Auth::Bearer,
                                                                         std::move(cancel));
}

net::Task<Result<void, ClientError>> VoroClient::memory_save_profile_markdown(std::string contact_id,
                                                                              std::string markdown,
                                                                              net::CancelToken cancel) {
  std::string path = route("/v1/memory/contacts/{}/profile-markdown", contact_id);
  const nlohmann::json body = {{"markdown", std::move(markdown)}};
  co_return co_await post_void(std::move(path), body, Auth::Bearer, std::move(cancel));
}

net::Task<Result<void, ClientError>> VoroClient::save_wiki_fact(std::string contact_id, std::string fact_key,
                                                                std::string value,
                                                                std::optional<std::string> provenance,
                                                                net::CancelToken cancel) {
  std::string path = route("/v1/memory/contacts/{}/wiki-fact", contact_id);
  // A generic value keeps its keys sorted, which is the order the service documents.
  nlohmann::json body = {{"fact_key", std::move(fact_key)}, {"value", std::move(value)}};
  if (provenance) body["provenance"] = std::move(*provenance);
  co_return co_await post_void(std::move(path), body, Auth::Bearer, std::move(cancel));
}

}  // namespace voro::client
