#pragma once
// The request bodies with which a live call is registered with the Voro service and its people are named: the
// start, the identification and the participant entries (from the calendar, from a call window's title, or added
// by hand in the meeting window). Pure functions: every key is written, an absent value as null, texts unchanged
// unless a rule below trims them; the service's answers are not looked at here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/json/descriptor.h"

namespace voro::crm {

using OptionalText = std::optional<std::string>;

// An id is UUID text in any form `parse_uuid` reads, with nothing around it.
bool is_uuid_text(std::string_view text);

// One person the calendar lists for the call: `name`, `email`, `contactId`, each a string, null or absent.
struct CalendarAttendeeArg {
  OptionalText name;
  OptionalText email;
  OptionalText contact_id;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<CalendarAttendeeArg>);

struct LiveCallStartArgs {
  std::string platform;
  OptionalText contact_id;
  OptionalText output_device_class;
  OptionalText identified_via;
  std::optional<float> identification_confidence;
  OptionalText meeting_url;
  OptionalText external_calendar_event_id;
  OptionalText title;
  OptionalText caller_phone;
};

// POST /v1/calls/start. `contact_id` only when the id, untrimmed, is UUID text; the platform through
// `crm_platform`; the confidence as the float's double value (null when it is not finite).
nlohmann::json live_call_start_body(const LiveCallStartArgs& args, std::string client_call_id);

// POST /v1/calls/identify. `attendees` holds those whose e-mail contains "@" (untrimmed), with `display_name`
// null for a blank name; the two lists are sent as given.
nlohmann::json identify_call_body(const std::vector<std::string>& attendee_emails,
                                  const std::vector<CalendarAttendeeArg>& attendees,
                                  const std::vector<std::string>& candidate_names, const OptionalText& meeting_url,
                                  const OptionalText& external_calendar_event_id, const OptionalText& caller_phone);

// The calendar entries, in order, from trimmed values: an attendee without a name and without an e-mail holding
// "@" gives none; a contact id that is not UUID text is null.
nlohmann::json participant_roster_payload(const std::vector<CalendarAttendeeArg>& attendees);

// The one entry for a caller named in a call window's title; none when the name is blank.
std::optional<nlohmann::json> caller_identity_entry(std::string_view display_name);

// The meeting window's entry for a person added by hand, with the values as given.
nlohmann::json manual_participant_entry(std::string display_name, const OptionalText& email, std::string contact_id);

// {"participants": entries}; with no entries, also what the participant commands answer without a request.
nlohmann::json participants_body(nlohmann::json entries = nlohmann::json::array());

}  // namespace voro::crm
