#include "crm/meeting_crm.h"

#include "base/text.h"
#include "client/url_encode.h"
#include "crm/contacts.h"
#include "crm/live_call_bodies.h"

namespace voro::crm {
namespace {

using live::CallStreamState;

net::Task<ApiResult> fetch_contacts(net::Runtime& runtime, CallStreamState& stream, std::string call_id,
                                    std::uint64_t stream_generation) {
  std::string method = "GET";
  std::string path = "/v1/crm/contacts";
  auto listed = co_await authorize_meeting_request(runtime, stream, std::move(call_id), stream_generation,
                                                   std::move(method), std::move(path), std::nullopt);
  if (listed && !listed->is_array()) co_return err(std::string("expected contact array"));
  co_return listed;
}

}  // namespace

net::Task<ApiResult> authorize_meeting_request(net::Runtime& runtime, CallStreamState& stream, std::string call_id,
                                               std::uint64_t stream_generation, std::string method, std::string path,
                                               std::optional<nlohmann::json> body) {
  auto session = live::authorized_call_stream_session(stream, call_id, stream_generation);
  if (!session) co_return err(std::move(session.error()));
  co_return co_await api_request_with_token(runtime, std::move(method), std::move(path), std::move(body),
                                            std::move(session->token));
}

void register_meeting_crm_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  using ipc::arg;
  using ipc::optional_arg;
  using ipc::state;
  using Text = std::optional<std::string>;
  // The id is tested trimmed and sent as the page gave it.
  commands.async(
      "meeting_call_add_participant",
      [&runtime](std::string call_id, std::uint64_t generation, CallStreamState& stream, std::string display_name,
                 std::string contact_id, Text email) -> net::Task<ApiResult> {
        if (!is_uuid_text(trim(contact_id))) co_return err(std::string("invalid contact_id"));
        std::string method = "POST";
        auto path = client::route("/v1/calls/{}/participants", call_id);
        std::optional<nlohmann::json> body = participants_body(
            nlohmann::json::array({manual_participant_entry(std::move(display_name), email, std::move(contact_id))}));
        co_return co_await authorize_meeting_request(runtime, stream, std::move(call_id), generation,
                                                     std::move(method), std::move(path), std::move(body));
      },
      arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"), state<CallStreamState>("state"),
      arg<std::string>("displayName"), arg<std::string>("contactId"), optional_arg<std::string>("email"));
  commands.async(
      "meeting_call_assign_speaker",
      [&runtime](std::string call_id, std::uint64_t generation, CallStreamState& stream, std::int32_t speaker_index,
                 Text participant_id) -> net::Task<ApiResult> {
        if (speaker_index < 0) co_return err(std::string("invalid speaker_index"));
        if (participant_id && !is_uuid_text(trim(*participant_id))) {
          co_return err(std::string("invalid participant_id"));
        }
        std::string method = "POST";
        auto path = client::route("/v1/calls/{}/speakers", call_id);
        std::optional<nlohmann::json> body =
            nlohmann::json{{"speaker_index", speaker_index}, {"participant_id", or_null(participant_id)}};
        co_return co_await authorize_meeting_request(runtime, stream, std::move(call_id), generation,
                                                     std::move(method), std::move(path), std::move(body));
      },
      arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"), state<CallStreamState>("state"),
      arg<std::int32_t>("speakerIndex"), optional_arg<std::string>("participantId"));
  commands.async(
      "meeting_crm_fetch_contacts",
      [&runtime](std::string call_id, std::uint64_t generation, CallStreamState& stream) {
        return fetch_contacts(runtime, stream, std::move(call_id), generation);
      },
      arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"), state<CallStreamState>("state"));
  commands.async(
      "meeting_crm_create_contact",
      [&runtime](std::string call_id, std::uint64_t generation, CallStreamState& stream, std::string first_name,
                 Text last_name, Text email, Text title, Text company_id) {
        return authorize_meeting_request(runtime, stream, std::move(call_id), generation, "POST", "/v1/crm/contacts",
                                         contact_creation_body(std::move(first_name), last_name, email, title,
                                                               company_id));
      },
      arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"), state<CallStreamState>("state"),
      arg<std::string>("firstName"), optional_arg<std::string>("lastName"), optional_arg<std::string>("email"),
      optional_arg<std::string>("title"), optional_arg<std::string>("companyId"));
  commands.async(
      "meeting_crm_create_company",
      [&runtime](std::string call_id, std::uint64_t generation, CallStreamState& stream, std::string name,
                 Text website) {
        return authorize_meeting_request(runtime, stream, std::move(call_id), generation, "POST",
                                         "/v1/crm/companies", company_creation_body(std::move(name), website));
      },
      arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"), state<CallStreamState>("state"),
      arg<std::string>("name"), optional_arg<std::string>("website"));
}

}  // namespace voro::crm
