#include "crm/live_calls.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/random.h"
#include "client/url_encode.h"
#include "crm/crm_request.h"
#include "crm/live_call_bodies.h"

namespace voro::crm {
namespace {

using Texts = std::vector<std::string>;
using Attendees = std::vector<CalendarAttendeeArg>;

// Posts the participants body, or answers it empty without a request when there is nobody to name.
net::Task<ApiResult> post_participants(net::Runtime& runtime, std::string call_id, nlohmann::json entries) {
  if (entries.empty()) co_return participants_body();
  auto path = client::route("/v1/calls/{}/participants", call_id);
  auto body = participants_body(std::move(entries));
  co_return co_await api_post(runtime, std::move(path), std::move(body));
}

net::Task<ApiResult> get(net::Runtime& runtime, std::string path) {
  std::string method = "GET";
  co_return co_await api_request(runtime, std::move(method), std::move(path), std::nullopt);
}

}  // namespace

void register_live_call_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  using ipc::arg;
  using ipc::optional_arg;
  commands.async(
      "live_call_start",
      [&runtime](std::string platform, OptionalText contact_id, OptionalText output_device_class,
                 OptionalText identified_via, std::optional<float> confidence, OptionalText meeting_url,
                 OptionalText external_calendar_event_id, OptionalText title, OptionalText caller_phone) {
        const LiveCallStartArgs args{std::move(platform),    std::move(contact_id),  std::move(output_device_class),
                                     std::move(identified_via), confidence,          std::move(meeting_url),
                                     std::move(external_calendar_event_id), std::move(title), std::move(caller_phone)};
        return api_post(runtime, "/v1/calls/start", live_call_start_body(args, new_uuid_v4()));
      },
      arg<std::string>("platform"), optional_arg<std::string>("contactId"),
      optional_arg<std::string>("outputDeviceClass"), optional_arg<std::string>("identifiedVia"),
      optional_arg<float>("identificationConfidence"), optional_arg<std::string>("meetingUrl"),
      optional_arg<std::string>("externalCalendarEventId"), optional_arg<std::string>("title"),
      optional_arg<std::string>("callerPhone"));
  commands.async(
      "identify_call",
      [&runtime](Texts attendee_emails, Attendees attendees, Texts candidate_names, OptionalText meeting_url,
                 OptionalText external_calendar_event_id, OptionalText caller_phone) {
        return api_post(runtime, "/v1/calls/identify",
                        identify_call_body(attendee_emails, attendees, candidate_names, meeting_url,
                                           external_calendar_event_id, caller_phone));
      },
      arg<Texts>("attendeeEmails"), arg<Attendees>("attendees"), arg<Texts>("candidateNames"),
      optional_arg<std::string>("meetingUrl"), optional_arg<std::string>("externalCalendarEventId"),
      optional_arg<std::string>("callerPhone"));
  commands.async(
      "live_call_set_contact",
      [&runtime](std::string call_id, std::string contact_id) -> net::Task<ApiResult> {
        if (!is_uuid_text(contact_id)) co_return err(std::string("invalid contact_id"));
        auto path = client::route("/v1/calls/{}/contact", call_id);
        nlohmann::json body = {{"contact_id", std::move(contact_id)}};
        co_return co_await api_post(runtime, std::move(path), std::move(body));
      },
      arg<std::string>("callId"), arg<std::string>("contactId"));
  // The names the page also sends are not needed: the calendar's attendees are the roster.
  commands.async(
      "live_call_set_participants",
      [&runtime](std::string call_id, Texts, Attendees attendees) {
        return post_participants(runtime, std::move(call_id), participant_roster_payload(attendees));
      },
      arg<std::string>("callId"), arg<Texts>("names"), arg<Attendees>("attendees"));
  commands.async(
      "live_call_set_caller_identity",
      [&runtime](std::string call_id, OptionalText display_name) {
        auto entry = caller_identity_entry(display_name.value_or(""));
        auto entries = entry ? nlohmann::json::array({std::move(*entry)}) : nlohmann::json::array();
        return post_participants(runtime, std::move(call_id), std::move(entries));
      },
      arg<std::string>("callId"), optional_arg<std::string>("displayName"));

  commands.async(
      "live_call_confirm_consent",
      [&runtime](std::string call_id) {
        return api_post(runtime, client::route("/v1/calls/{}/consent", call_id),
                        {{"consent_method", "rep_confirmed_disclosure_v1"}});
      },
      arg<std::string>("callId"));
  commands.async(
      "live_call_finalize",
      [&runtime](std::string call_id, std::optional<std::int64_t> duration_seconds, OptionalText failure_reason) {
        nlohmann::json body = {{"duration_seconds", or_null(duration_seconds)},
                               {"failure_reason", or_null(failure_reason)}};
        return api_post(runtime, client::route("/v1/calls/{}/finalize", call_id), std::move(body));
      },
      arg<std::string>("callId"), optional_arg<std::int64_t>("durationSeconds"),
      optional_arg<std::string>("failureReason"));
  // The empty object is sent as a body: the service reads it.
  commands.async(
      "live_call_retry_extraction",
      [&runtime](std::string call_id) {
        return api_post(runtime, client::route("/v1/calls/{}/retry-extraction", call_id), nlohmann::json::object());
      },
      arg<std::string>("callId"));
  commands.async_no_args("live_call_history", [&runtime] { return get(runtime, "/v1/calls/history"); });
  commands.async(
      "live_call_detail", [&runtime](std::string call_id) { return get(runtime, client::route("/v1/calls/{}", call_id)); },
      arg<std::string>("callId"));
}

}  // namespace voro::crm
