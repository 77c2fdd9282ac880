#pragma once
// The preview of a planned action that every planning command answers: a summary, one line per step and the typed
// cards the notch shows for review and editing. Display data only: confirmation runs the stored plan (with the
// user's edits), never the preview. Absent cards are written as null, except the recipient choice and the time-zone
// label, whose keys are left out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/action_plan.h"
#include "protocol/json/descriptor.h"
#include "protocol/scheduling_proposal.h"

namespace voro::act {

struct EmailDraftPreview {
  std::string action;  // a mail_compose step shows as "composio_gmail_send"
  std::optional<std::string> to;
  std::optional<std::string> subject;
  std::string body;
  bool editable_recipient = true;  // false for a reply
  std::optional<std::string> drive_attachment;  // key left out when none
};

struct CalendarEventPreview {
  std::string action;
  std::optional<std::string> title;
  std::optional<std::string> start_iso;
  std::optional<std::int64_t> duration_minutes;
  std::vector<std::string> attendees;
  bool add_meet = true;
  std::optional<std::string> tz_label;  // key left out when none
};

struct CalendarDeleteCandidate {
  std::string event_id;
  std::string title;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::vector<std::string> attendees;
  std::optional<std::string> meeting_url;
};

struct CalendarDeletePreview {
  std::string query;
  std::vector<CalendarDeleteCandidate> candidates;
};

struct CalendarUpdateCandidate {
  std::string event_id;
  std::string title;
  std::int64_t start_ms = 0;
  std::optional<std::string> start_iso;
  std::int64_t duration_minutes = 0;
  std::vector<std::string> attendee_labels;
  std::vector<std::string> attendee_emails;
  bool add_meet = false;
};

struct CalendarUpdatePreview {
  std::string query;
  std::vector<CalendarUpdateCandidate> candidates;
  std::optional<std::string> requested_start_iso;  // key left out when none
};

struct EmailRecipientCandidate {
  std::string email;
  std::optional<std::string> display_name;  // key left out when none
  std::string source;
};

struct EmailRecipientsPreview {
  std::string query;
  std::string base_intent;  // the request that was planned; a pick rewrites it
  std::vector<EmailRecipientCandidate> candidates;
};

struct CompanyAttendeeCandidate {
  std::string name;
  std::string email;
};

struct CompanyAttendeesPreview {
  std::string company_name;
  std::vector<CompanyAttendeeCandidate> contacts;
};

struct DriveActPreview {
  std::string action;
  std::optional<std::string> file_name;
  std::optional<std::string> share_recipient;
  std::optional<std::string> destination_folder;
  std::string summary;
};

struct SchedulingTeamMemberPreview {
  std::string user_id;
  std::string name;
  std::string email;
  std::string role;
  bool required = false;
  bool selected = false;
};

struct SchedulingProposalPreview {
  std::string query;
  std::string recipient_email;
  std::string recipient_name;
  std::optional<std::string> company_name;
  std::string team_name;
  std::optional<std::string> contact_id;
  std::optional<std::string> company_id;
  std::uint32_t duration_minutes = 0;
  std::string meeting_objective;
  std::string subject;
  std::string body;
  std::string tz_label;
  std::int32_t tz_offset_minutes = 0;
  protocol::SchedulingProposalStyle style = protocol::SchedulingProposalStyle::kDefault;
  std::vector<protocol::ProposedSlot> slots;
  std::vector<SchedulingTeamMemberPreview> team_members;
};

struct SchedulingReplyPreview {
  std::string proposal_id;
  std::string recipient_name;
  std::optional<std::string> company_name;
  std::string reply_snippet;
  bool ambiguous = false;
  std::optional<std::int64_t> slot_index;
  std::vector<protocol::ProposedSlot> slots;
  std::optional<std::string> selected_start_iso;
  std::int32_t duration_minutes = 0;
  std::string recipient_email;
  std::vector<protocol::SchedulingTeamMember> internal_team;
  std::string title;
  bool calendar_checked = false;
  bool calendar_conflict = false;
  std::optional<std::string> conflict_event_title;
  std::vector<protocol::ProposedSlot> alternative_slots;
};

struct ActPreview {
  std::string summary;
  std::vector<std::string> steps;
  protocol::RiskLevel risk_level = protocol::RiskLevel::kLow;
  std::optional<EmailDraftPreview> email;
  std::vector<CalendarEventPreview> calendars;
  std::optional<CalendarDeletePreview> calendar_delete;
  std::optional<CalendarUpdatePreview> calendar_update;
  std::optional<CompanyAttendeesPreview> calendar_attendees;
  std::optional<SchedulingProposalPreview> scheduling_proposal;
  std::optional<SchedulingReplyPreview> scheduling_reply;
  std::optional<DriveActPreview> drive;
  std::optional<EmailRecipientsPreview> email_recipients;  // key left out when none
  std::optional<std::string> tz_label;                     // key left out when none
};

const protocol::json::RecordDesc& describe(protocol::json::Tag<EmailDraftPreview>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<CalendarEventPreview>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<CalendarDeleteCandidate>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<CalendarDeletePreview>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<CalendarUpdateCandidate>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<CalendarUpdatePreview>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<EmailRecipientCandidate>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<EmailRecipientsPreview>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<CompanyAttendeeCandidate>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<CompanyAttendeesPreview>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<DriveActPreview>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<SchedulingTeamMemberPreview>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<SchedulingProposalPreview>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<SchedulingReplyPreview>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<ActPreview>);

// The e-mail card of the first send, reply, Drive-attach or mail_compose step. The four placeholder recipients the
// planner writes when it knows none read as a missing value, so the card asks the user for the address.
std::optional<EmailDraftPreview> email_preview(const std::vector<protocol::ActionStep>& steps);
// The card of the first Drive step other than attach-to-Gmail.
std::optional<DriveActPreview> drive_preview(const std::vector<protocol::ActionStep>& steps);
// One card per calendar create step, in plan order.
std::vector<CalendarEventPreview> calendar_previews(const std::vector<protocol::ActionStep>& steps);

}  // namespace voro::act
