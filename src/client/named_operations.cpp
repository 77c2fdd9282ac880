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

}  // namespace voro::client
