#include "crm/precall.h"

namespace voro::crm {
namespace {

using protocol::precall::PrecallDossierRequest;
using protocol::precall::PrecallDossierResponse;
using DossierResult = Result<PrecallDossierResponse, std::string>;

net::Task<DossierResult> precall_dossier(net::Runtime& runtime, ask::GatewayHandle& gateway,
                                         PrecallDossierRequest request) {
  const net::Deadline limit = runtime.deadline_after(kPrecallDossierLimit);
  net::CancelToken within_limit = limit.token();
  auto dossier = co_await fetch_precall_dossier(gateway, std::move(request), std::move(within_limit));
  if (limit.expired()) co_return err(std::string(kPrecallDossierTimedOut));
  co_return dossier;
}

}  // namespace

net::Task<DossierResult> fetch_precall_dossier(ask::GatewayHandle& gateway, PrecallDossierRequest request,
                                               net::CancelToken cancel) {
  auto client = co_await gateway.client_for_request();
  if (!client) co_return err(client.error().text());
  std::string path(kPrecallDossierPath);
  auto answer = co_await client->post_json<PrecallDossierResponse>(std::move(path), std::move(request),
                                                                    client::Auth::Bearer, std::move(cancel));
  if (!answer) co_return err(answer.error().text());
  co_return std::move(*answer);
}

void register_precall_command(ipc::Dispatcher& commands, net::Runtime& runtime) {
  commands.async(
      "precall_dossier",
      [&runtime](ask::GatewayHandle& gateway, std::optional<std::string> event_id,
                 std::vector<std::string> attendee_emails, std::int32_t tz_offset_minutes) {
        return precall_dossier(runtime, gateway,
                               PrecallDossierRequest{std::move(event_id), std::move(attendee_emails),
                                                     tz_offset_minutes});
      },
      ipc::state<ask::GatewayHandle>("gateway"), ipc::optional_arg<std::string>("eventId"),
      ipc::arg<std::vector<std::string>>("attendeeEmails"), ipc::arg<std::int32_t>("tzOffsetMinutes"));
}

}  // namespace voro::crm
