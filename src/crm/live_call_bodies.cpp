#include "crm/live_call_bodies.h"

#include "base/text.h"
#include "base/uuid.h"
#include "crm/call_log.h"
#include "crm/crm_request.h"
#include "protocol/json/codec.h"
#include "protocol/json/record.h"

namespace voro::crm {
namespace {

namespace json = protocol::json;

// The trimmed text, or none when nothing is left.
OptionalText trimmed_text(const OptionalText& text) {
  if (!text) return std::nullopt;
  const auto kept = trim(*text);
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

}  // namespace

bool is_uuid_text(std::string_view text) { return parse_uuid(text).has_value(); }

const json::RecordDesc& describe(json::Tag<CalendarAttendeeArg>) {
  static const json::RecordDesc desc = json::record<CalendarAttendeeArg>("CalendarAttendeeArg", {
      json::optional<&CalendarAttendeeArg::name>("name"),
      json::optional<&CalendarAttendeeArg::email>("email"),
      json::optional<&CalendarAttendeeArg::contact_id>("contactId"),
  });
  return desc;
}

nlohmann::json live_call_start_body(const LiveCallStartArgs& args, std::string client_call_id) {
  const bool valid_contact = args.contact_id && is_uuid_text(*args.contact_id);
  return {
      {"client_call_id", std::move(client_call_id)},
      {"contact_id", valid_contact ? nlohmann::json(*args.contact_id) : nlohmann::json(nullptr)},
      {"platform", crm_platform(args.platform)},
      {"output_device_class", or_null(args.output_device_class)},
      {"identified_via", or_null(args.identified_via)},
      {"identification_confidence", args.identification_confidence
                                        ? json::Codec<float>::to_value(*args.identification_confidence)
                                        : nlohmann::json(nullptr)},
      {"meeting_url", or_null(args.meeting_url)},
      {"external_calendar_event_id", or_null(args.external_calendar_event_id)},
      {"title", or_null(args.title)},
      {"caller_phone", or_null(args.caller_phone)},
  };
}

nlohmann::json identify_call_body(const std::vector<std::string>& attendee_emails,
                                  const std::vector<CalendarAttendeeArg>& attendees,
                                  const std::vector<std::string>& candidate_names, const OptionalText& meeting_url,
                                  const OptionalText& external_calendar_event_id, const OptionalText& caller_phone) {
  nlohmann::json kept = nlohmann::json::array();
  for (const auto& attendee : attendees) {
    if (!attendee.email || attendee.email->find('@') == std::string::npos) continue;
    const bool named = attendee.name && !trim(*attendee.name).empty();
    kept.push_back({{"email", *attendee.email},
                    {"display_name", named ? nlohmann::json(*attendee.name) : nlohmann::json(nullptr)}});
  }
  return {
      {"attendee_emails", attendee_emails},
      {"attendees", std::move(kept)},
      {"meeting_url", or_null(meeting_url)},
      {"candidate_names", candidate_names},
      {"external_calendar_event_id", or_null(external_calendar_event_id)},
      {"caller_phone", or_null(caller_phone)},
  };
}

nlohmann::json participant_roster_payload(const std::vector<CalendarAttendeeArg>& attendees) {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& attendee : attendees) {
    const OptionalText name = trimmed_text(attendee.name);
    OptionalText email = trimmed_text(attendee.email);
    if (email && email->find('@') == std::string::npos) email.reset();
    OptionalText contact = trimmed_text(attendee.contact_id);
    if (contact && !is_uuid_text(*contact)) contact.reset();
    if (!name && !email) continue;
    entries.push_back({{"display_name", or_null(name)},
                       {"email", or_null(email)},
                       {"source", "calendar"},
                       {"contact_id", or_null(contact)}});
  }
  return entries;
}

std::optional<nlohmann::json> caller_identity_entry(std::string_view display_name) {
  const auto name = trim(display_name);
  if (name.empty()) return std::nullopt;
  return nlohmann::json{{"display_name", std::string(name)},
                        {"source", "window_title"},
                        {"identity_source", "platform_tag"},
                        {"identity_confidence", 0.6},
                        {"attendance_provenance", "observed"}};
}

nlohmann::json manual_participant_entry(std::string display_name, const OptionalText& email, std::string contact_id) {
  return {{"display_name", std::move(display_name)},
          {"email", or_null(email)},
          {"contact_id", std::move(contact_id)},
          {"source", "manual"}};
}

nlohmann::json participants_body(nlohmann::json entries) { return {{"participants", std::move(entries)}}; }

}  // namespace voro::crm
