#include "act/preview.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/text.h"
#include "base/time_zone_label.h"
#include "protocol/json/record.h"
#include "protocol/step_params.h"
#include "scheduling/attendee_email.h"

namespace voro::act {

namespace json = protocol::json;
using protocol::ActionStep;

const json::RecordDesc& describe(json::Tag<EmailDraftPreview>) {
  static const json::RecordDesc desc = json::record<EmailDraftPreview>("EmailDraftPreview", {
      json::required<&EmailDraftPreview::action>("action"),
      json::optional<&EmailDraftPreview::to>("to").null_when_none(),
      json::optional<&EmailDraftPreview::subject>("subject").null_when_none(),
      json::required<&EmailDraftPreview::body>("body"),
      json::required<&EmailDraftPreview::editable_recipient>("editable_recipient"),
      json::optional<&EmailDraftPreview::drive_attachment>("drive_attachment"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CalendarEventPreview>) {
  static const json::RecordDesc desc = json::record<CalendarEventPreview>("CalendarEventPreview", {
      json::required<&CalendarEventPreview::action>("action"),
      json::optional<&CalendarEventPreview::title>("title").null_when_none(),
      json::optional<&CalendarEventPreview::start_iso>("start_iso").null_when_none(),
      json::optional<&CalendarEventPreview::duration_minutes>("duration_minutes").null_when_none(),
      json::required<&CalendarEventPreview::attendees>("attendees"),
      json::required<&CalendarEventPreview::add_meet>("add_meet"),
      json::optional<&CalendarEventPreview::tz_label>("tz_label"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CalendarDeleteCandidate>) {
  static const json::RecordDesc desc = json::record<CalendarDeleteCandidate>("CalendarDeleteCandidate", {
      json::required<&CalendarDeleteCandidate::event_id>("event_id"),
      json::required<&CalendarDeleteCandidate::title>("title"),
      json::required<&CalendarDeleteCandidate::start_ms>("start_ms"),
      json::required<&CalendarDeleteCandidate::end_ms>("end_ms"),
      json::required<&CalendarDeleteCandidate::attendees>("attendees"),
      json::optional<&CalendarDeleteCandidate::meeting_url>("meeting_url").null_when_none(),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CalendarDeletePreview>) {
  static const json::RecordDesc desc = json::record<CalendarDeletePreview>("CalendarDeletePreview", {
      json::required<&CalendarDeletePreview::query>("query"),
      json::required<&CalendarDeletePreview::candidates>("candidates"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CalendarUpdateCandidate>) {
  static const json::RecordDesc desc = json::record<CalendarUpdateCandidate>("CalendarUpdateCandidate", {
      json::required<&CalendarUpdateCandidate::event_id>("event_id"),
      json::required<&CalendarUpdateCandidate::title>("title"),
      json::required<&CalendarUpdateCandidate::start_ms>("start_ms"),
      json::optional<&CalendarUpdateCandidate::start_iso>("start_iso").null_when_none(),
      json::required<&CalendarUpdateCandidate::duration_minutes>("duration_minutes"),
      json::required<&CalendarUpdateCandidate::attendee_labels>("attendee_labels"),
      json::required<&CalendarUpdateCandidate::attendee_emails>("attendee_emails"),
      json::required<&CalendarUpdateCandidate::add_meet>("add_meet"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CalendarUpdatePreview>) {
  static const json::RecordDesc desc = json::record<CalendarUpdatePreview>("CalendarUpdatePreview", {
      json::required<&CalendarUpdatePreview::query>("query"),
      json::required<&CalendarUpdatePreview::candidates>("candidates"),
      json::optional<&CalendarUpdatePreview::requested_start_iso>("requested_start_iso"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<EmailRecipientCandidate>) {
  static const json::RecordDesc desc = json::record<EmailRecipientCandidate>("EmailRecipientCandidate", {
      json::required<&EmailRecipientCandidate::email>("email"),
      json::optional<&EmailRecipientCandidate::display_name>("display_name"),
      json::required<&EmailRecipientCandidate::source>("source"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<EmailRecipientsPreview>) {
  static const json::RecordDesc desc = json::record<EmailRecipientsPreview>("EmailRecipientsPreview", {
      json::required<&EmailRecipientsPreview::query>("query"),
      json::required<&EmailRecipientsPreview::base_intent>("base_intent"),
      json::required<&EmailRecipientsPreview::candidates>("candidates"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CompanyAttendeeCandidate>) {
  static const json::RecordDesc desc = json::record<CompanyAttendeeCandidate>("CompanyAttendeeCandidate", {
      json::required<&CompanyAttendeeCandidate::name>("name"),
      json::required<&CompanyAttendeeCandidate::email>("email"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CompanyAttendeesPreview>) {
  static const json::RecordDesc desc = json::record<CompanyAttendeesPreview>("CompanyAttendeesPreview", {
      json::required<&CompanyAttendeesPreview::company_name>("company_name"),
      json::required<&CompanyAttendeesPreview::contacts>("contacts"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DriveActPreview>) {
  static const json::RecordDesc desc = json::record<DriveActPreview>("DriveActPreview", {
      json::required<&DriveActPreview::action>("action"),
      json::optional<&DriveActPreview::file_name>("file_name").null_when_none(),
      json::optional<&DriveActPreview::share_recipient>("share_recipient").null_when_none(),
      json::optional<&DriveActPreview::destination_folder>("destination_folder").null_when_none(),
      json::required<&DriveActPreview::summary>("summary"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SchedulingTeamMemberPreview>) {
  static const json::RecordDesc desc = json::record<SchedulingTeamMemberPreview>("SchedulingTeamMemberPreview", {
      json::required<&SchedulingTeamMemberPreview::user_id>("user_id"),
      json::required<&SchedulingTeamMemberPreview::name>("name"),
      json::required<&SchedulingTeamMemberPreview::email>("email"),
      json::required<&SchedulingTeamMemberPreview::role>("role"),
      json::required<&SchedulingTeamMemberPreview::required>("required"),
      json::required<&SchedulingTeamMemberPreview::selected>("selected"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SchedulingProposalPreview>) {
  using P = SchedulingProposalPreview;
  static const json::RecordDesc desc = json::record<P>("SchedulingProposalPreview", {
      json::required<&P::query>("query"),
      json::required<&P::recipient_email>("recipient_email"),
      json::required<&P::recipient_name>("recipient_name"),
      json::optional<&P::company_name>("company_name").null_when_none(),
      json::required<&P::team_name>("team_name"),
      json::optional<&P::contact_id>("contact_id").null_when_none(),
      json::optional<&P::company_id>("company_id").null_when_none(),
      json::required<&P::duration_minutes>("duration_minutes"),
      json::required<&P::meeting_objective>("meeting_objective"),
      json::required<&P::subject>("subject"),
      json::required<&P::body>("body"),
      json::required<&P::tz_label>("tz_label"),
      json::required<&P::tz_offset_minutes>("tz_offset_minutes"),
      json::required<&P::style>("style"),
      json::required<&P::slots>("slots"),
      json::required<&P::team_members>("team_members"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SchedulingReplyPreview>) {
  using P = SchedulingReplyPreview;
  static const json::RecordDesc desc = json::record<P>("SchedulingReplyPreview", {
      json::required<&P::proposal_id>("proposal_id"),
      json::required<&P::recipient_name>("recipient_name"),
      json::optional<&P::company_name>("company_name").null_when_none(),
      json::required<&P::reply_snippet>("reply_snippet"),
      json::required<&P::ambiguous>("ambiguous"),
      json::optional<&P::slot_index>("slot_index").null_when_none(),
      json::required<&P::slots>("slots"),
      json::optional<&P::selected_start_iso>("selected_start_iso").null_when_none(),
      json::required<&P::duration_minutes>("duration_minutes"),
      json::required<&P::recipient_email>("recipient_email"),
      json::required<&P::internal_team>("internal_team"),
      json::required<&P::title>("title"),
      json::required<&P::calendar_checked>("calendar_checked"),
      json::required<&P::calendar_conflict>("calendar_conflict"),
      json::optional<&P::conflict_event_title>("conflict_event_title").null_when_none(),
      json::required<&P::alternative_slots>("alternative_slots"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ActPreview>) {
  static const json::RecordDesc desc = json::record<ActPreview>("ActPreview", {
      json::required<&ActPreview::summary>("summary"),
      json::required<&ActPreview::steps>("steps"),
      json::required<&ActPreview::risk_level>("risk_level"),
      json::optional<&ActPreview::email>("email").null_when_none(),
      json::required<&ActPreview::calendars>("calendars"),
      json::optional<&ActPreview::calendar_delete>("calendar_delete").null_when_none(),
      json::optional<&ActPreview::calendar_update>("calendar_update").null_when_none(),
      json::optional<&ActPreview::calendar_attendees>("calendar_attendees").null_when_none(),
      json::optional<&ActPreview::scheduling_proposal>("scheduling_proposal").null_when_none(),
      json::optional<&ActPreview::scheduling_reply>("scheduling_reply").null_when_none(),
      json::optional<&ActPreview::drive>("drive").null_when_none(),
      json::optional<&ActPreview::email_recipients>("email_recipients"),
      json::optional<&ActPreview::tz_label>("tz_label"),
  });
  return desc;
}

namespace {

// The recipients the planner writes when it does not know the address: local parts "user", "name", "email" and
// "recipient" at the domain reserved for examples.
constexpr std::array<std::string_view, 4> kPlaceholderAddresses{
    "user@example.com", "name@example.com", "email@example.com", "recipient@example.com"};

std::optional<std::string> plain_text(const ActionStep& step, const char* key) {
  return protocol::step_text(step.params, key);
}

// A text parameter, with the placeholder addresses read as absent; a real value is kept exactly as stored.
std::optional<std::string> filtered_text(const ActionStep& step, const char* key) {
  auto value = plain_text(step, key);
  if (!value) return std::nullopt;
  const std::string lowered = ascii_lower(trim(*value));
  if (std::find(kPlaceholderAddresses.begin(), kPlaceholderAddresses.end(), lowered) != kPlaceholderAddresses.end()) {
    return std::nullopt;
  }
  return value;
}

const ActionStep* first_of(const std::vector<ActionStep>& steps, std::initializer_list<std::string_view> actions) {
  const auto found = std::find_if(steps.begin(), steps.end(), [&](const ActionStep& step) {
    return std::find(actions.begin(), actions.end(), step.action) != actions.end();
  });
  return found == steps.end() ? nullptr : &*found;
}

}  // namespace

std::optional<EmailDraftPreview> email_preview(const std::vector<ActionStep>& steps) {
  const ActionStep* step = first_of(
      steps, {"mail_compose", "composio_gmail_send", "composio_gmail_reply", "composio_drive_attach_to_gmail"});
  if (!step) return std::nullopt;
  EmailDraftPreview preview;
  preview.action = step->action == "mail_compose" ? "composio_gmail_send" : step->action;
  if (step->action == "composio_drive_attach_to_gmail") {
    preview.drive_attachment = filtered_text(*step, "file_name");
    if (!preview.drive_attachment) preview.drive_attachment = filtered_text(*step, "title");
    if (!preview.drive_attachment) {
      if (auto row = filtered_text(*step, "drive_file_row_id")) preview.drive_attachment = "Drive file " + *row;
    }
  }
  preview.to = filtered_text(*step, "to");
  preview.subject = filtered_text(*step, "subject");
  preview.body = plain_text(*step, "body").value_or("");
  preview.editable_recipient = step->action != "composio_gmail_reply";
  return preview;
}

std::optional<DriveActPreview> drive_preview(const std::vector<ActionStep>& steps) {
  const ActionStep* step = first_of(steps, {"composio_drive_copy_file", "composio_drive_move_file",
                                            "composio_drive_upload_file", "composio_drive_delete_file",
                                            "composio_drive_share_file", "composio_drive_create_doc"});
  if (!step) return std::nullopt;
  DriveActPreview preview;
  preview.action = step->action;
  for (const char* key : {"file_name", "title", "new_name"}) {
    if ((preview.file_name = plain_text(*step, key))) break;
  }
  if (!preview.file_name && !trim(step->description).empty()) preview.file_name = step->description;
  if (!preview.file_name) {
    if (auto row = plain_text(*step, "drive_file_row_id")) preview.file_name = "Drive file " + *row;
  }
  preview.share_recipient = plain_text(*step, "email");
  preview.destination_folder = plain_text(*step, "folder_id");
  if (!preview.destination_folder) preview.destination_folder = plain_text(*step, "folder");
  preview.summary = step->description;
  return preview;
}

std::vector<CalendarEventPreview> calendar_previews(const std::vector<ActionStep>& steps) {
  std::vector<CalendarEventPreview> previews;
  for (const ActionStep& step : steps) {
    if (step.action != "composio_calendar_create_event") continue;
    CalendarEventPreview preview;
    preview.action = step.action;
    preview.title = plain_text(step, "title");
    preview.start_iso = plain_text(step, "start_iso");
    preview.duration_minutes = protocol::step_int64(step.params, "duration_minutes");
    if (const nlohmann::json* attendees = protocol::step_param(step.params, "attendees");
        attendees && attendees->is_array()) {
      for (const auto& entry : *attendees) {
        if (!entry.is_string()) continue;
        if (auto address = scheduling::normalize_attendee_email(entry.get<std::string>())) {
          preview.attendees.push_back(std::move(*address));
        }
      }
    }
    preview.add_meet = protocol::step_bool(step.params, "add_meet").value_or(true);
    preview.tz_label = local_tz_label();
    previews.push_back(std::move(preview));
  }
  return previews;
}

}  // namespace voro::act
