#include "team/handoffs.h"

#include <nlohmann/json.hpp>

#include "client/url_encode.h"
#include "feature_flags/feature_flags.h"
#include "protocol/handoff_requests.h"
#include "team/team_frame.h"

namespace voro::team {
namespace {

using protocol::handoff::HandoffListResponse;
using protocol::handoff::HandoffSummary;

TeamAnswer<HandoffListResponse> gated_list(net::Runtime& runtime, std::string path) {
  if (!services::is_enabled(services::kHandoffWorkflowsFlag)) co_return HandoffListResponse{};
  co_return co_await frame::get<HandoffListResponse>(runtime, std::move(path));
}

template <class B>
TeamAnswer<HandoffSummary> gated_post(net::Runtime& runtime, std::string path, B body) {
  if (auto gate = services::feature_gate(services::kHandoffWorkflowsFlag); !gate) co_return err(gate.error());
  co_return co_await frame::post<HandoffSummary>(runtime, std::move(path), std::move(body));
}

}  // namespace

TeamAnswer<HandoffListResponse> list_handoffs_inbox(net::Runtime& runtime) {
  return gated_list(runtime, "/v1/handoffs?direction=inbox&status=pending");
}

TeamAnswer<HandoffListResponse> list_handoffs_team(net::Runtime& runtime) {
  return gated_list(runtime, "/v1/handoffs/team");
}

TeamAnswer<HandoffSummary> create_handoff(net::Runtime& runtime, std::string contact_id,
                                          std::optional<std::string> deal_id, std::optional<std::string> to_user_id,
                                          std::optional<std::string> note) {
  return gated_post(runtime, "/v1/handoffs",
                    protocol::handoff::CreateHandoffRequest{protocol::handoff::HandoffType::kSdrToAe,
                                                            std::move(contact_id), std::move(deal_id),
                                                            std::move(to_user_id), std::move(note)});
}

TeamAnswer<HandoffSummary> accept_handoff(net::Runtime& runtime, std::string handoff_id) {
  return gated_post(runtime, client::route("/v1/handoffs/{}/accept", handoff_id), nlohmann::json::object());
}

TeamAnswer<HandoffSummary> decline_handoff(net::Runtime& runtime, std::string handoff_id,
                                           std::optional<std::string> reason) {
  return gated_post(runtime, client::route("/v1/handoffs/{}/decline", handoff_id),
                    protocol::handoff::DeclineHandoffRequest{std::move(reason)});
}

TeamAnswer<HandoffSummary> reassign_handoff(net::Runtime& runtime, std::string handoff_id, std::string to_user_id) {
  return gated_post(runtime, client::route("/v1/handoffs/{}/reassign", handoff_id),
                    protocol::handoff::ReassignHandoffRequest{std::move(to_user_id)});
}

}  // namespace voro::team
