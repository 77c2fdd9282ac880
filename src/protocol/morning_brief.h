#pragma once
// The morning brief: the Voro service's summary for the signed-in user — meetings with their CRM context, tasks,
// deals gone quiet, review items, the inbox with suggested actions, replies to scheduling proposals, and
// contacts whose wiki lacks sections.
//
//   POST /v1/home/morning-brief   MorningBriefRequest   MorningBriefResponse
//
// The response reaches the web interface as read; no field is looked at on the way.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/calendar.h"
#include "protocol/home_digest_items.h"
#include "protocol/json/descriptor.h"

namespace voro::protocol {

struct MorningBriefRequest {
  std::optional<std::int32_t> tz_offset_minutes;  // local offset from UTC, positive east; the command always sets it
};
const json::RecordDesc& describe(json::Tag<MorningBriefRequest>);

// The short form of a task, inside a meeting.
struct MorningBriefTaskSnippet {
  std::string action_type;
  std::string note;
  std::string due_at;
};
const json::RecordDesc& describe(json::Tag<MorningBriefTaskSnippet>);

struct MorningBriefMeeting {
  std::string id;
  std::string title;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::optional<std::string> meeting_url;
  std::uint32_t attendees_in_crm = 0;
  std::uint32_t attendee_total = 0;
  std::vector<CalendarAttendee> attendees;
  std::optional<std::string> deal_name;
  std::optional<std::string> deal_stage;
  std::optional<std::string> last_call_snippet;
  std::vector<MorningBriefTaskSnippet> open_tasks;
};
const json::RecordDesc& describe(json::Tag<MorningBriefMeeting>);

struct MorningBriefTask {
  std::string id;
  std::string action_type;
  std::string note;
  std::string due_at;
  bool overdue = false;
  std::optional<std::string> contact_name;
};
const json::RecordDesc& describe(json::Tag<MorningBriefTask>);

// An open deal without a recent CRM update.
struct MorningBriefQuietDeal {
  std::string id;
  std::string name;
  std::string stage;
  std::uint32_t days_since_touch = 0;
  std::optional<std::string> company_name;
};
const json::RecordDesc& describe(json::Tag<MorningBriefQuietDeal>);

struct MorningBriefReviewHighlight {
  std::string id;
  std::string summary;
  std::string source;
  std::string kind;
};
const json::RecordDesc& describe(json::Tag<MorningBriefReviewHighlight>);

struct MorningBriefWikiGap {
  std::string contact_id;
  std::string contact_name;
  std::vector<std::string> missing_sections;
};
const json::RecordDesc& describe(json::Tag<MorningBriefWikiGap>);

struct MorningBriefResponse {
  std::int64_t generated_at_ms = 0;
  std::string summary_line;
  bool calendar_connected = false;
  std::vector<MorningBriefMeeting> meetings;
  std::vector<MorningBriefTask> tasks;
  std::vector<MorningBriefQuietDeal> quiet_deals;
  std::uint32_t review_count = 0;  // CRM updates waiting for review
  std::vector<MorningBriefReviewHighlight> review_highlights;
  bool inbox_connected = false;
  std::optional<std::string> inbox_overview;
  std::vector<InboxActionItem> inbox_actions;
  std::vector<MorningBriefSchedulingReply> scheduling_replies;
  std::uint32_t stalled_deal_count = 0;
  std::uint32_t revival_draft_count = 0;
  std::vector<MorningBriefWikiGap> wiki_gaps;
};
const json::RecordDesc& describe(json::Tag<MorningBriefResponse>);

}  // namespace voro::protocol
