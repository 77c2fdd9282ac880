#pragma once
// The pre-call dossier: the Voro service's briefing before a conversation (POST /v1/precall/dossier with
// PrecallDossierRequest). Unlike the other server records its keys and enumeration texts are camelCase.
// The meeting window receives the answer as decoded; the onboarding window hands the same dossier back as a
// command argument, read by the same tables, so what was written reads back equal.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/calendar.h"
#include "protocol/json/descriptor.h"

namespace voro::protocol::precall {

// Written only.
struct PrecallDossierRequest {
  std::optional<std::string> event_id;  // the calendar event the dossier is for
  std::vector<std::string> attendee_emails;
  std::int32_t tz_offset_minutes = 0;  // east of UTC positive
};
const json::RecordDesc& describe(json::Tag<PrecallDossierRequest>);

// What the dossier was built from.
enum class DossierAnchorKind : std::uint8_t { kUpcomingMeeting, kPastMeeting, kEmailContact };
const json::EnumDesc& describe(json::Tag<DossierAnchorKind>);

// For a brief, kConfirmed was taken from the invitation and kLikely researched from public sources.
enum class Confidence : std::uint8_t { kConfirmed, kLikely };
const json::EnumDesc& describe(json::Tag<Confidence>);

// Which side the thread's latest message came from.
enum class ThreadDirection : std::uint8_t { kFromThem, kFromYou };
const json::EnumDesc& describe(json::Tag<ThreadDirection>);

// The side that owes the answer: kYou means the person is waiting on the user.
enum class WaitingParty : std::uint8_t { kYou, kThem };
const json::EnumDesc& describe(json::Tag<WaitingParty>);

struct DossierMeeting {
  std::string id;  // may be blank
  std::string title;
  std::int64_t start_ms = 0;  // milliseconds since the Unix epoch; 0 or less: no scheduled meeting
  std::int64_t end_ms = 0;
  std::optional<std::string> location;
  std::optional<std::string> meeting_url;
  std::optional<std::string> description;
  std::vector<CalendarAttendee> attendees;
};
const json::RecordDesc& describe(json::Tag<DossierMeeting>);

struct DossierFact {
  std::string fact_key;
  std::string value;
  std::string category;
  std::string source_label;
  std::string source_at;  // date-time text, not a number
};
const json::RecordDesc& describe(json::Tag<DossierFact>);

struct DossierSource {
  std::string label;
  Confidence confidence = Confidence::kConfirmed;
};
const json::RecordDesc& describe(json::Tag<DossierSource>);

struct DossierThread {
  std::string subject;
  std::int64_t last_ts_ms = 0;
  ThreadDirection direction = ThreadDirection::kFromThem;
  std::string gist;
  bool open_loop = false;  // the thread still awaits an answer
};
const json::RecordDesc& describe(json::Tag<DossierThread>);

// An open ask between the user and a person.
struct WaitingOn {
  WaitingParty who = WaitingParty::kYou;
  std::string ask;
  std::int64_t since_ts_ms = 0;
};
const json::RecordDesc& describe(json::Tag<WaitingOn>);

struct DossierPerson {
  std::string name;
  std::optional<std::string> title;
  std::optional<std::string> company;
  std::optional<std::string> company_blurb;
  std::optional<std::string> linkedin_url;
  std::vector<DossierSource> sources;
  std::vector<DossierThread> threads;
  std::optional<WaitingOn> waiting_on;
  std::optional<std::string> opener;  // a suggested opening line
  bool in_crm = false;
  std::optional<std::string> contact_id;
  std::optional<std::string> contact_proposal_id;  // a pending proposal that would save the person as a contact
  std::optional<std::string> last_call_snippet;
  std::vector<DossierFact> remembered_facts;
  std::optional<DossierFact> relationship_thread;  // the one fact that sums up the relationship
};
const json::RecordDesc& describe(json::Tag<DossierPerson>);

struct MeetingBrief {
  std::string priority;  // free text
  std::vector<std::string> questions;
  std::optional<std::string> person_summary;
  std::optional<std::string> company_summary;
  std::vector<std::string> competitors;
  std::vector<DossierSource> sources;
  Confidence confidence = Confidence::kConfirmed;
};
const json::RecordDesc& describe(json::Tag<MeetingBrief>);

struct PrecallDossierResponse {
  DossierMeeting meeting;
  std::vector<DossierPerson> people;
  std::vector<std::string> degraded_reasons;  // one per part of the dossier that was built only partly
  std::optional<DossierAnchorKind> anchor_kind;
  std::optional<std::string> objective;
  std::optional<MeetingBrief> brief;
};
const json::RecordDesc& describe(json::Tag<PrecallDossierResponse>);

}  // namespace voro::protocol::precall
