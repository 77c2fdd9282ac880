#pragma once
// The inbox command stack: the Voro service follows the user's mail as loops (one thread that may need a reply,
// a booking or an approval) and serves them one page at a time with counts for the whole mailbox.
//
//   GET  /v1/inbox/command-stack?segment=&cursor=   InboxCommandStackResponse
//   POST /v1/inbox/sync-now  (body {})              InboxCommandStackResponse
//   GET  /v1/inbox/needs-you                        a bare JSON array of InboxLoopRow
//
// Each response is handed to the web interface as read: reading is the only check it gets, and writing fills
// in the defaults and leaves out the optional keys that are none.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/inbox_attention.h"
#include "protocol/json/descriptor.h"

namespace voro::protocol {

// Also the values of the stack request's `segment` parameter.
enum class InboxLoopSegment : std::uint8_t { kNow, kWaiting, kPeople, kMarketing, kArchive };
const json::EnumDesc& describe(json::Tag<InboxLoopSegment>);

enum class InboxLoopType : std::uint8_t {
  kReplyNeeded,
  kScheduleBook,
  kScheduleRepropose,
  kConfirmDone,
  kHandoffAccept,
  kCalendarConflict,
  kBillingAction,
};
const json::EnumDesc& describe(json::Tag<InboxLoopType>);

enum class InboxLoopStatusDot : std::uint8_t { kNeedsYou, kWaiting, kDone, kMuted };
const json::EnumDesc& describe(json::Tag<InboxLoopStatusDot>);

enum class InboxLoopPrimaryAction : std::uint8_t { kDraft, kReviewDraft, kBook, kMarkDone, kAsk, kAccept };
const json::EnumDesc& describe(json::Tag<InboxLoopPrimaryAction>);

// `failed` can be retried; a row that does not say is `classified`.
enum class InboxTriageState : std::uint8_t { kPending, kClassified, kFailed };
const json::EnumDesc& describe(json::Tag<InboxTriageState>);

struct InboxLoopCapabilities {
  bool can_open = false;
  bool can_reply = false;
  bool can_mark_done = false;
  bool can_mark_unread = false;
};
const json::RecordDesc& describe(json::Tag<InboxLoopCapabilities>);

struct InboxLoopRow {
  std::string id;  // fills /v1/inbox/loops/{}/thread, .../action and .../mark-unread
  InboxLoopSegment segment = InboxLoopSegment::kNow;
  InboxLoopType loop_type = InboxLoopType::kReplyNeeded;
  InboxLoopStatusDot status_dot = InboxLoopStatusDot::kNeedsYou;
  std::string sender_display;
  std::optional<std::string> sender_email;
  std::optional<std::string> company_display;
  std::string subject;
  std::string summary;
  InboxLoopPrimaryAction primary_action = InboxLoopPrimaryAction::kDraft;
  std::optional<std::string> last_message_at;
  std::optional<std::string> why_here;
  std::optional<std::string> voro_suggests;  // the web interface passes it as context when asking for a draft
  std::optional<std::string> gmail_message_id;
  std::optional<std::string> proposal_id;
  std::optional<std::string> counter_start_iso;  // with proposal_id: the other party's new time, to accept it
  std::optional<std::string> crm_contact_id;
  std::optional<std::string> crm_company_id;
  std::optional<std::string> deal_id;
  std::optional<std::string> entity_kind;
  std::optional<std::uint32_t> thread_count;
  std::optional<std::string> last_message_snippet;
  bool has_attachments = false;
  InboxTriageState triage_state = InboxTriageState::kClassified;
  InboxLoopCapabilities capabilities;  // absent reads all false and is still written
  std::optional<InboxAttentionFields> attention;
};
const json::RecordDesc& describe(json::Tag<InboxLoopRow>);

// The segment `archive` has no count of its own.
struct InboxSegmentCounts {
  std::uint32_t now = 0;
  std::uint32_t waiting = 0;
  std::uint32_t people = 0;
  std::uint32_t marketing = 0;
};
const json::RecordDesc& describe(json::Tag<InboxSegmentCounts>);

struct InboxMarketingPreview {
  std::uint32_t count = 0;
  std::vector<std::string> top_senders;
};
const json::RecordDesc& describe(json::Tag<InboxMarketingPreview>);

struct InboxCommandStackResponse {
  bool connected = false;
  std::optional<std::string> synced_at;
  std::string status_line;
  std::uint32_t needs_you_count = 0;
  std::uint32_t pending_count = 0;  // rows whose triage is still under way
  std::uint32_t failed_count = 0;   // rows whose triage failed
  std::uint32_t muted_count = 0;
  std::uint32_t handled_today_count = 0;
  InboxSegmentCounts segments;
  std::uint32_t inbox_total_count = 0;  // the whole inbox, loaded or not: tells how much older mail remains
  bool coverage_complete = false;       // the service has finished importing the mailbox
  bool has_more = false;
  std::optional<std::string> next_cursor;  // sent back as `cursor` for the next page while has_more
  std::vector<InboxLoopRow> rows;
  InboxMarketingPreview marketing_preview;
  std::optional<std::string> error;
};
const json::RecordDesc& describe(json::Tag<InboxCommandStackResponse>);

}  // namespace voro::protocol
