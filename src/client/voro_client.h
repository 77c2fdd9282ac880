#pragma once
// The one REST client of the Voro service. Every request any subsystem makes to the service's JSON API goes
// through `VoroClient::send`: the URL is the base URL followed by the path, every request carries a fresh
// "x-voro-request-id" and the client's "x-voro-trace-id", an authenticated one the session's bearer token; a 2xx
// body is decoded strictly into the operation's record and every failure becomes one `ClientError`.
//
//   net::Runtime& runtime = ...;
//   auto client = client::VoroClient::from_keychain(runtime);            // the stored session; or with_session()
//   if (!client) return client.error().text();
//   std::string path = client::route("/v1/memory/deals/{}/profile", deal_id);     // ids always through route()
//   auto deal = co_await client->get_json<protocol::DealProfileResponse>(std::move(path), client::Auth::Bearer);
//   net::Deadline limit = runtime.deadline_after(client::kCompleteTimeLimit);      // a caller's time limit
//   auto answer = co_await client->complete(request, limit.token());              // timed out: is_timeout()
//   // From a thread outside the runtime: runtime.block_on([&] { return client->composio_connections(); });
//
// Operations are coroutines on the runtime: the client must outlive every operation it started, and arguments
// that own memory are named before they are awaited (see net/runtime.h). A client has no lock of its own: tasks
// that share one guard it. A copy is a client of its own (base URL, trace id and both tokens copied) that shares
// the original's HTTP client, so handing out copies opens no new connections. The client never decides whether its token is fresh; callers obtain a fresh one first
// (session_tokens.h) or build the client from the keychain. Nothing is retried.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "client/api_base_url.h"
#include "client/client_error.h"
#include "client/session_store.h"
#include "net/cancel.h"
#include "net/http_client.h"
#include "net/runtime.h"
#include "protocol/action_plan.h"
#include "protocol/auth.h"
#include "protocol/calendar.h"
#include "protocol/completion.h"
#include "protocol/composio.h"
#include "protocol/crm_contact.h"
#include "protocol/json/record.h"
#include "protocol/memory_activity.h"
#include "protocol/memory_profile.h"
#include "protocol/profile_changes.h"
#include "protocol/scheduling_proposal.h"
#include "protocol/team.h"

namespace voro::client {

// How long the callers of the time-limited operations wait before they abandon the request.
inline constexpr std::chrono::seconds kHomeCalendarTimeLimit{20};
inline constexpr std::chrono::seconds kCompleteTimeLimit{45};
inline constexpr std::chrono::seconds kPlanActionTimeLimit{18};
inline constexpr std::chrono::seconds kCallCalendarSignalsTimeLimit{8};

struct VoroClientConfig {
  // Read from the environment afresh for every default-built configuration.
  std::string base_url = resolve_api_base_url();
};

// Whether a request carries the session's bearer token. A request without it never sends an authorization
// header, even when the session holds a token.
enum class Auth : unsigned char { None, Bearer };

class VoroClient {
 public:
  // A client holding `session`; the HTTP client is built once per client with a connect time-out of 4 s.
  static VoroClient with_session(net::Runtime& runtime, VoroClientConfig config, SessionStore session);
  // A client holding the keychain's session; a keychain failure is ClientError Session.
  static Result<VoroClient, ClientError> from_keychain(net::Runtime& runtime, VoroClientConfig config = {});
  // A client without tokens, for sign-in, one-time codes and token refresh.
  static VoroClient new_ephemeral(net::Runtime& runtime, VoroClientConfig config = {});

  const std::string& base_url() const { return base_url_; }
  const std::string& trace_id() const { return trace_id_; }
  const SessionStore& session() const { return session_; }
  SessionStore& session() { return session_; }

  // Takes both tokens of a sign-in or rotation answer into the session (present even when empty) and hands the
  // answer back.
  protocol::AuthTokenResponse adopt_session(protocol::AuthTokenResponse response);
  // Replaces both tokens with what the keychain holds now; on a keychain failure the client is left unchanged.
  Result<void, ClientError> reload_session();

  // The request forms. `path` begins with "/" and carries its query; values in it come from route().
  template <class T>
  net::Task<Result<T, ClientError>> get_json(std::string path, Auth auth, net::CancelToken cancel = {});
  template <class T, class B>
  net::Task<Result<T, ClientError>> post_json(std::string path, B body, Auth auth, net::CancelToken cancel = {});
  template <class T, class B>
  net::Task<Result<T, ClientError>> patch_json(std::string path, B body, Auth auth, net::CancelToken cancel = {});
  template <class T>
  net::Task<Result<T, ClientError>> delete_json(std::string path, Auth auth, net::CancelToken cancel = {});
  // A successful answer's body is discarded unread.
  net::Task<Result<void, ClientError>> delete_void(std::string path, Auth auth, net::CancelToken cancel = {});
  // For saves whose answer says nothing the caller needs: a 2xx answer without a body (a 204, or only white space)
  // is success; one with a body must hold one JSON document of any kind, which is dropped.
  template <class B>
  net::Task<Result<void, ClientError>> post_void(std::string path, B body, Auth auth, net::CancelToken cancel = {});

  // Named operations, all authenticated.
  net::Task<Result<protocol::TeamListResponse, ClientError>> list_teams(net::CancelToken cancel = {});
  net::Task<Result<std::vector<protocol::CrmContact>, ClientError>> list_contacts(net::CancelToken cancel = {});
  net::Task<Result<protocol::TeamMembersResponse, ClientError>> list_team_members(net::CancelToken cancel = {});
  net::Task<Result<protocol::ComposioConnectionsResponse, ClientError>> composio_connections(
      net::CancelToken cancel = {});
  net::Task<Result<protocol::ComposioConnectionsResponse, ClientError>> composio_disconnect(
      protocol::ComposioDisconnectRequest request, net::CancelToken cancel = {});
  net::Task<Result<protocol::ComposioExecuteResponse, ClientError>> composio_execute(
      protocol::ComposioExecuteRequest request, net::CancelToken cancel = {});
  net::Task<Result<protocol::CalendarResponse, ClientError>> calendar_search(protocol::CalendarRequest request,
                                                                             net::CancelToken cancel = {});
  net::Task<Result<protocol::SchedulingSuggestSlotsResponse, ClientError>> scheduling_suggest_slots(
      protocol::SchedulingSuggestSlotsRequest request, net::CancelToken cancel = {});
  net::Task<Result<protocol::SchedulingProposalResponse, ClientError>> scheduling_select_slot(
      std::string proposal_id, std::uint64_t slot_index, net::CancelToken cancel = {});
  // Body {"calendar_event_id": the id, or null when none}.
  net::Task<Result<protocol::SchedulingProposalResponse, ClientError>> scheduling_mark_booked(
      std::string proposal_id, std::optional<std::string> calendar_event_id, net::CancelToken cancel = {});
  // The same request as calendar_search; its callers wait at most kHomeCalendarTimeLimit.
  net::Task<Result<protocol::CalendarResponse, ClientError>> home_calendar(protocol::CalendarRequest request,
                                                                           net::CancelToken cancel = {});
  net::Task<Result<protocol::CompleteResponse, ClientError>> complete(protocol::CompleteRequest request,
                                                                      net::CancelToken cancel = {});
  net::Task<Result<protocol::PlanActionResponse, ClientError>> plan_action(protocol::PlanActionRequest request,
                                                                           net::CancelToken cancel = {});
  net::Task<Result<protocol::CallCalendarSignalsResponse, ClientError>> call_calendar_signals(
      protocol::CallCalendarSignalsRequest request, net::CancelToken cancel = {});
  // The deal's profile, taken out of the answer's wrapper; an answer without `profile` does not decode.
  net::Task<Result<protocol::wiki_draft::WikiBriefingDeal, ClientError>> memory_deal_profile(
      std::string deal_id, net::CancelToken cancel = {});
  net::Task<Result<protocol::memory::ContactProfileSnapshot, ClientError>> memory_profile(
      std::string contact_id, net::CancelToken cancel = {});
  // `limit` goes into the query in decimal as given, zero and negative values included.
  net::Task<Result<protocol::memory::ActivityResponse, ClientError>> memory_activity(
      std::string contact_id, std::int64_t limit, net::CancelToken cancel = {});
  net::Task<Result<protocol::memory::ProfileChangesResponse, ClientError>> memory_contact_changes(
      std::string contact_id, std::string since_checkpoint, net::CancelToken cancel = {});
  // Body {"markdown": markdown}.
  net::Task<Result<void, ClientError>> memory_save_profile_markdown(std::string contact_id, std::string markdown,
                                                                    net::CancelToken cancel = {});
  // Body {"fact_key", "provenance" (only when given, "" kept), "value"}, keys in that order.
  net::Task<Result<void, ClientError>> save_wiki_fact(std::string contact_id, std::string fact_key, std::string value,
                                                      std::optional<std::string> provenance,
                                                      net::CancelToken cancel = {});

 private:
  struct Call {
    net::HttpMethod method = net::HttpMethod::Get;
    std::string path;
    std::optional<std::string> body;  // JSON text
    Auth auth = Auth::Bearer;
    net::CancelToken cancel;
  };

  VoroClient(net::Runtime& runtime, std::string base_url, SessionStore session);

  // Sends one request; answers the body of a 2xx answer.
  net::Task<Result<std::string, ClientError>> send(Call call);
  net::Task<Result<void, ClientError>> send_expecting_any(Call call);
  template <class T>
  net::Task<Result<T, ClientError>> fetch(Call call);
  static ClientError decoding_failed(std::string_view path, const protocol::json::ReadError& reason);

  net::Runtime* runtime_;
  std::shared_ptr<const net::HttpClient> http_;  // thread-safe, shared by every copy
  std::string base_url_;
  std::string trace_id_;
  SessionStore session_;
};

template <class T>
net::Task<Result<T, ClientError>> VoroClient::fetch(Call call) {
  const std::string path = call.path;
  auto body = co_await send(std::move(call));
  if (!body) co_return err(std::move(body.error()));
  auto value = protocol::json::parse<T>(*body);
  if (!value) co_return err(decoding_failed(path, value.error()));
  co_return std::move(*value);
}

template <class T>
net::Task<Result<T, ClientError>> VoroClient::get_json(std::string path, Auth auth, net::CancelToken cancel) {
  Call call{net::HttpMethod::Get, std::move(path), std::nullopt, auth, std::move(cancel)};
  co_return co_await fetch<T>(std::move(call));
}

template <class T, class B>
net::Task<Result<T, ClientError>> VoroClient::post_json(std::string path, B body, Auth auth,
                                                         net::CancelToken cancel) {
  Call call{net::HttpMethod::Post, std::move(path), protocol::json::to_text(body), auth, std::move(cancel)};
  co_return co_await fetch<T>(std::move(call));
}

template <class T, class B>
net::Task<Result<T, ClientError>> VoroClient::patch_json(std::string path, B body, Auth auth,
                                                          net::CancelToken cancel) {
  Call call{net::HttpMethod::Patch, std::move(path), protocol::json::to_text(body), auth, std::move(cancel)};
  co_return co_await fetch<T>(std::move(call));
}

template <class B>
net::Task<Result<void, ClientError>> VoroClient::post_void(std::string path, B body, Auth auth,
                                                            net::CancelToken cancel) {
  Call call{net::HttpMethod::Post, std::move(path), protocol::json::to_text(body), auth, std::move(cancel)};
  co_return co_await send_expecting_any(std::move(call));
}

template <class T>
net::Task<Result<T, ClientError>> VoroClient::delete_json(std::string path, Auth auth, net::CancelToken cancel) {
  Call call{net::HttpMethod::Delete, std::move(path), std::nullopt, auth, std::move(cancel)};
  co_return co_await fetch<T>(std::move(call));
}

}  // namespace voro::client
