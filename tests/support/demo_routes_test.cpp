// Every route the program can call, answered by the demo service with a body the program's reader takes: the
// record kit's reader for what the native side reads, the shape of the pages' contract fixtures for what the pages
// read. The routes are found by scanning the sources (src/ and the web interface's), so a route added to the
// program without a case here, and so without a demo answer, fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "net/http_client.h"
#include "protocol/action_plan.h"
#include "protocol/attachment_upload.h"
#include "protocol/auth.h"
#include "protocol/calendar.h"
#include "protocol/completion.h"
#include "protocol/composio.h"
#include "protocol/contact_dossier.h"
#include "protocol/drive.h"
#include "protocol/email_sync.h"
#include "protocol/handoff.h"
#include "protocol/inbox_action.h"
#include "protocol/inbox_command_stack.h"
#include "protocol/inbox_summary.h"
#include "protocol/inbox_thread.h"
#include "protocol/json/record.h"
#include "protocol/memory_activity.h"
#include "protocol/memory_profile.h"
#include "protocol/memory_timeline.h"
#include "protocol/morning_brief.h"
#include "protocol/pipeline_insights.h"
#include "protocol/precall_dossier.h"
#include "protocol/product_event.h"
#include "protocol/profile_changes.h"
#include "protocol/scheduling_proposal.h"
#include "protocol/scheduling_reply.h"
#include "protocol/team.h"
#include "protocol/team_autopilot.h"
#include "protocol/team_business_frame.h"
#include "protocol/team_drive_policy.h"
#include "protocol/team_invite.h"
#include "session/session_fixture.h"
#include "support/demo_call_data.h"
#include "support/demo_service.h"
#include "support/test_jwt.h"
#include "support/test_paths.h"

namespace voro::testing {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
namespace json = protocol::json;

// Empty when the reader takes the body, else why not.
using Reader = std::function<std::string(const std::string& body)>;

template <class T>
Reader record() {
  return [](const std::string& body) {
    auto read = json::parse<T>(body);
    return read ? std::string() : read.error().text();
  };
}

Reader any_json() {
  return [](const std::string& body) {
    return body.empty() || !Json::parse(body, nullptr, false).is_discarded() ? "" : "not JSON";
  };
}

// Where `got` differs in shape from `want`: every key of an object present, lists' elements each shaped like one
// of the wanted elements, texts, numbers and booleans as such; null on either side takes anything.
std::string shape_mismatch(const Json& want, const Json& got, const std::string& at) {
  if (want.is_null() || got.is_null()) return {};
  if (want.is_object()) {
    if (!got.is_object()) return at + ": an object is expected";
    for (const auto& [key, value] : want.items()) {
      if (!got.contains(key)) return at + "." + key + ": missing";
      if (auto differs = shape_mismatch(value, got[key], at + "." + key); !differs.empty()) return differs;
    }
    return {};
  }
  if (want.is_array()) {
    if (!got.is_array()) return at + ": a list is expected";
    for (std::size_t i = 0; i < got.size(); ++i) {
      std::string first;
      for (const auto& option : want) {
        auto differs = shape_mismatch(option, got[i], at + "[" + std::to_string(i) + "]");
        if (differs.empty()) break;
        if (first.empty()) first = differs;
        if (&option == &want.back()) return first;
      }
    }
    return {};
  }
  if (want.is_string() != got.is_string() || want.is_number() != got.is_number() ||
      want.is_boolean() != got.is_boolean()) {
    return at + ": " + std::string(got.type_name()) + " where the pages read " + want.type_name();
  }
  return {};
}

// Shaped like the pages' contract fixture of crm_api (tests/contracts/commands/crm_api.json) named `fixture`.
Reader like(std::string fixture) {
  return [fixture](const std::string& body) -> std::string {
    std::ifstream file(voro::testing::test_path(VORO_CONTRACTS_DIR) / "commands/crm_api.json");
    const Json cases = Json::parse(file).at("cases");
    if (!cases.contains(fixture)) return "no fixture " + fixture;
    const Json got = Json::parse(body, nullptr, false);
    if (got.is_discarded()) return "not JSON";
    return shape_mismatch(cases[fixture].at("result"), got, "answer");
  };
}

// Of an object answer, the members the page reads.
Reader object_with(std::vector<std::string> keys) {
  return [keys](const std::string& body) -> std::string {
    const Json got = Json::parse(body, nullptr, false);
    if (!got.is_object()) return "an object is expected";
    for (const auto& key : keys) {
      if (!got.contains(key)) return "missing " + key;
    }
    return {};
  };
}

// A list, object or text with something in it; any other value counts as filled.
bool filled(const Json& value) {
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return !value.is_null() && !value.empty();
}

struct RouteCase {
  std::string method;
  std::string target;  // "{name}" stands for an id kept from an earlier answer
  Json body;           // null: none
  Reader reader;
  std::string filled{};                       // a JSON pointer to a list or text that must not be empty
  std::pair<std::string, std::string> keep{};  // keeps the text at a JSON pointer of the answer as {name}
};

template <class T>
Json body(const T& value) {
  return json::to_value(value);
}

std::vector<RouteCase> route_cases() {
  const std::string jane(kDemoContactId);
  const std::string past(demo::kDemoPastCallId);
  const std::string mate(kDemoTeammateId);
  const Json nothing = Json::object();
  protocol::SchedulingProposalCreateRequest proposal;
  proposal.recipient_email = "jane.doe@acme.example";
  proposal.recipient_name = "Jane Doe";
  proposal.subject = "Times for our follow-up";
  proposal.body = "Do any of these work?";
  proposal.proposed_slots = {{"2026-12-15T10:00:00+00:00", "2026-12-15T10:30:00+00:00", "Tomorrow 10:00"}};
  using namespace protocol;
  namespace memory = protocol::memory;
  return {
      // A call in progress first, for the cases that change one.
      {"POST", "/v1/calls/start", {{"platform", "zoom"}, {"contact_id", nullptr}}, object_with({"call"}), "",
       {"call", "/call/id"}},
      // Sign-in and the session.
      {"POST", "/auth/email/signin", body(EmailSignInRequest{"me@demo.example", "x", "d"}), record<AuthTokenResponse>(),
       "", {"refresh", "/refresh_token"}},
      {"POST", "/auth/email/signup", body(EmailSignInRequest{"me@demo.example", "x", "d"}),
       record<EmailSignUpResponse>()},
      {"POST", "/auth/email/continue", body(EmailSignInRequest{"me@demo.example", "x", "d"}),
       record<EmailSignUpResponse>()},
      {"POST", "/auth/email/verify-otp", body(EmailVerifyOtpRequest{"me@demo.example", "123456", "d"}),
       record<AuthTokenResponse>()},
      {"POST", "/auth/email/resend-otp", body(EmailResendOtpRequest{"me@demo.example"}),
       record<EmailResendOtpResponse>()},
      {"POST", "/auth/google/begin", body(GoogleBeginRequest{"c", "http://127.0.0.1:1/callback", "d"}),
       record<GoogleBeginResponse>()},
      {"POST", "/auth/google/exchange", body(GoogleExchangeRequest{"c", "s", "v", "http://127.0.0.1:1/callback", "d"}),
       record<AuthTokenResponse>()},
      {"POST", "/auth/token/refresh", {{"refresh_token", "{refresh}"}, {"device_id", "d"}},
       record<AuthTokenResponse>()},
      // The team.
      {"GET", "/v1/teams", nullptr, record<TeamListResponse>(), "/teams"},
      {"POST", "/v1/teams/active", body(SwitchTeamRequest{std::string(kTestTeamId)}), record<SwitchTeamResponse>()},
      {"PATCH", "/v1/team", body(RenameTeamRequest{"Voro Demo"}), record<RenameTeamResponse>()},
      {"GET", "/v1/team/members", nullptr, record<TeamMembersResponse>(), "/members"},
      {"PATCH", "/v1/team/members/" + mate + "/role", {{"role", "admin"}}, record<TeamMember>()},
      {"PATCH", "/v1/team/members/" + mate + "/sales-role", {{"sales_role", "sdr"}}, record<TeamMember>()},
      {"GET", "/v1/team/invites", nullptr, record<TeamInvitesResponse>(), "/invites"},
      {"POST", "/v1/team/invites", {{"email", "lee@demo.example"}, {"role", "rep"}}, record<TeamInviteResponse>(), "",
       {"invite", "/id"}},
      {"DELETE", "/v1/team/invites/{invite}", nullptr, record<RevokeTeamInviteResponse>()},
      {"GET", "/v1/team/invites/pending", nullptr, record<PendingTeamInvitesResponse>()},
      {"POST", "/v1/team/invites/accept", {{"token", "t"}}, record<TeamInviteResponse>()},
      {"POST", "/v1/team/invites/demo-invite-priya/accept", nothing, record<TeamInviteResponse>()},
      {"POST", "/v1/team/leave", nothing, record<LeaveTeamResponse>()},
      {"POST", "/v1/team/reset-data", {{"confirm", "RESET"}}, record<ResetTeamDataResponse>()},
      {"GET", "/v1/team/autopilot", nullptr, record<team_autopilot::TeamAutopilotResponse>()},
      {"PATCH", "/v1/team/autopilot", {{"autopilot", "suggest"}}, record<team_autopilot::TeamAutopilotResponse>()},
      {"GET", "/v1/team/business-frame", nullptr, record<team_business_frame::TeamBusinessFrameResponse>()},
      {"PATCH", "/v1/team/business-frame", {{"frame", nothing}},
       record<team_business_frame::TeamBusinessFrameResponse>()},
      {"GET", "/v1/team/drive-policy", nullptr, record<drive::TeamDrivePolicyResponse>()},
      {"PATCH", "/v1/team/drive-policy", {{"drive", {{"folder_rules", Json::array()}}}},
       record<drive::TeamDrivePolicyResponse>()},
      {"GET", "/v1/team/battlecards", nullptr, like("battlecards"), "/battlecards"},
      {"PATCH", "/v1/team/battlecards", {{"battlecards", Json::array()}}, like("battlecards")},
      {"PATCH", "/v1/team/battlecards/defaults", {{"defaults", {{{"id", "def-budget"}, {"active", false}}}}},
       like("battlecards")},
      {"GET", "/v1/team/signal-policy", nullptr, like("signal_policy")},
      {"PATCH", "/v1/team/signal-policy", {{"signals", {{"enabled", true}}}}, like("signal_policy")},
      {"GET", "/v1/handoffs?direction=inbox&status=pending", nullptr, record<handoff::HandoffListResponse>()},
      {"GET", "/v1/handoffs/team", nullptr, record<handoff::HandoffListResponse>(), "/handoffs"},
      {"POST", "/v1/handoffs", {{"type", "sdr_to_ae"}, {"contact_id", jane}}, record<handoff::HandoffSummary>(), "",
       {"handoff", "/id"}},
      {"POST", "/v1/handoffs/{handoff}/reassign", {{"to_user_id", mate}}, record<handoff::HandoffSummary>()},
      {"POST", "/v1/handoffs/{handoff}/decline", {{"reason", nullptr}}, record<handoff::HandoffSummary>()},
      {"POST", "/v1/handoffs/demo-handoff-jane/accept", nothing, record<handoff::HandoffSummary>()},
      {"GET", "/v1/handoffs/demo-handoff-jane/changes", nullptr, record<memory::ProfileChangesResponse>()},
      // Connections and the actions run through them.
      {"POST", "/v1/composio/connections", nothing, record<ComposioConnectionsResponse>()},
      {"POST", "/v1/composio/connect/begin",
       {{"provider", "gmail"}, {"redirect_uri", "http://127.0.0.1:1/composio/callback"}},
       record<ComposioConnectBeginResponse>()},
      {"POST", "/v1/composio/connect/sync", nothing, record<ComposioConnectSyncResponse>()},
      {"POST", "/v1/composio/disconnect", {{"connection_id", "none"}}, record<ComposioConnectionsResponse>()},
      {"POST", "/v1/composio/execute", body(ComposioExecuteRequest{"", "composio_gmail_reply", {{"email_id", "m"}}}),
       record<ComposioExecuteResponse>()},
      // The CRM.
      {"GET", "/v1/crm/contacts", nullptr, like("contacts"), "/0"},
      {"POST", "/v1/crm/contacts", {{"first_name", "Lee"}, {"last_name", "Ode"}}, object_with({"id"}), "",
       {"contact", "/id"}},
      {"GET", "/v1/crm/contacts/" + jane, nullptr, like("contact")},
      {"PATCH", "/v1/crm/contacts/{contact}", {{"stage", "proposal_sent"}}, like("stage_proposal")},
      {"PATCH", "/v1/crm/contacts/bulk-stage", {{"ids", {"{contact}"}}, {"stage", "demo"}}, object_with({"results"})},
      {"POST", "/v1/crm/contacts/{contact}/lifecycle", {{"action", "confirm"}, {"reason", nullptr}}, any_json()},
      {"POST", "/v1/crm/contacts/" + jane + "/state", {{"kind", "open_question"}, {"text", "Budget owner?"}},
       object_with({"id", "text"}), "", {"state", "/id"}},
      {"PATCH", "/v1/crm/contact-state/{state}", {{"status", "resolved"}}, object_with({"id"})},
      {"DELETE", "/v1/crm/contacts/{contact}", nullptr, any_json()},
      {"GET", "/v1/crm/companies", nullptr, like("companies"), "/0"},
      {"POST", "/v1/crm/companies", {{"name", "Globex"}}, like("edit_company"), "", {"company", "/id"}},
      {"PATCH", "/v1/crm/companies/{company}", {{"name", "Globex Corp"}}, like("edit_company")},
      {"GET", "/v1/crm/rapport?contact_id=" + jane, nullptr, any_json(), "/0"},
      {"POST", "/v1/crm/rapport", {{"contact_id", jane}, {"note", "Runs"}, {"category", "personal"}}, any_json()},
      {"POST", "/v1/crm/rapport-notes", {{"contact_id", jane}, {"note", "Runs"}, {"category", "general"}}, any_json()},
      {"POST", "/v1/crm/next-actions", {{"contact_id", jane}, {"description", "Call"}}, object_with({"id"}), "",
       {"task", "/id"}},
      {"PATCH", "/v1/crm/next-actions/{task}", {{"completed", true}}, any_json()},
      {"GET", "/v1/crm/integration/status", nullptr, any_json()},
      {"GET", "/v1/crm/deals", nullptr, like("deals"), "/0"},
      {"POST", "/v1/crm/deals", {{"name", "Initech pilot"}, {"stage", "lead"}}, like("create_deal"), "",
       {"deal", "/id"}},
      {"PATCH", "/v1/crm/deals/{deal}", {{"stage", "demo"}}, like("create_deal")},
      {"DELETE", "/v1/crm/deals/{deal}", nullptr, any_json()},
      {"GET", "/v1/crm/pipeline-config", nullptr, like("pipeline_config"), "/stages"},
      {"PUT", "/v1/crm/pipeline-config", {{"stages", Json::array()}}, like("pipeline_config")},
      {"GET", "/v1/crm/schema", nullptr, like("schema"), "/attributes"},
      {"PUT", "/v1/crm/schema/attributes", {{"object_key", "deal"}, {"name", "Tier"}}, object_with({"id"}), "",
       {"attribute", "/id"}},
      {"DELETE", "/v1/crm/schema/attributes/{attribute}?confirm=true", nullptr, any_json()},
      {"GET", "/v1/crm/records/deal/demo-deal-acme/values", nullptr, like("values")},
      {"PUT", "/v1/crm/records/values",
       {{"object_key", "deal"}, {"record_id", "demo-deal-acme"}, {"values", Json::array()}}, like("values")},
      {"GET", "/v1/crm/hubspot/status", nullptr, like("hubspot_mirror_status")},
      {"POST", "/v1/crm/hubspot/sync", nullptr, like("hubspot_mirror_status")},
      {"GET", "/v1/crm/actions", nullptr, like("crm_tasks"), "/0"},
      {"POST", "/v1/crm/actions", {{"title", "Send the security overview"}, {"due_at", nullptr}},
       like("create_task"), "", {"action", "/id"}},
      {"PATCH", "/v1/crm/actions/{action}", {{"completed", false}}, like("create_task")},
      {"POST", "/v1/crm/actions/{action}/complete", nullptr, like("create_task")},
      {"GET", "/v1/crm/call-notes", nullptr, like("crm_call_notes"), "/0"},
      {"POST", "/v1/crm/calls", {{"platform", "zoom"}, {"call_mode", "ae"}}, object_with({"id"}), "", {"log", "/id"}},
      {"POST", "/v1/crm/calls/{log}/end", {{"outcome", nullptr}}, any_json()},
      {"POST", "/v1/crm/calls/{call}/link", {{"contact_id", jane}}, any_json()},
      {"POST", "/v1/crm/calls/{call}/dismiss-link", nothing, any_json()},
      {"POST", "/v1/crm/calls/{call}/provisional-contact", {{"name", nullptr}}, any_json()},
      {"GET", "/v1/crm/calls/" + past + "/segments", nullptr, like("call_segments"), "/0"},
      {"POST", "/v1/crm/integration/call-note", {{"contact_id", jane}}, any_json()},
      // Calls.
      {"POST", "/v1/calls/{call}/consent", {{"consent_method", "rep_confirmed_disclosure_v1"}}, object_with({"call"})},
      {"POST", "/v1/calls/{call}/finalize", {{"duration_seconds", 95}, {"failure_reason", nullptr}},
       object_with({"call"})},
      {"GET", "/v1/calls/history?limit=20", nullptr, like("history_library_first"), "/items"},
      {"GET", "/v1/calls/contacts", nullptr, like("calls_contacts"), "/0"},
      {"POST", "/v1/calls/identify", {{"platform", "zoom"}}, any_json()},
      {"POST", "/v1/calls/{call}/contact", {{"contact_id", jane}}, object_with({"call"})},
      {"POST", "/v1/calls/{call}/participants",
       {{"participants", {{{"display_name", "Jane Doe"}, {"email", "jane.doe@acme.example"}, {"contact_id", jane}}}}},
       like("link_participant")},
      {"POST", "/v1/calls/{call}/speakers", {{"speaker_index", 1}, {"participant_id", nullptr}}, any_json()},
      {"POST", "/v1/calls/{call}/retry-extraction", nothing, object_with({"call"})},
      {"GET", "/v1/calls/" + past, nullptr, like("call_detail"), "/summary/payload/call_summary"},
      // The changed call's fields, at the top: the pages read `title` there.
      {"PATCH", "/v1/calls/{call}", {{"title", "Acme check-in"}}, object_with({"id", "title"})},
      {"GET", "/v1/calls/" + past + "/relationships", nullptr, like("call_page"), "/participants"},
      {"GET", "/v1/calls/" + past + "/notes", nullptr, like("call_notes"), "/markdown"},
      {"PUT", "/v1/calls/{call}/notes", {{"markdown", "- pilot"}, {"incorporated_live_note_batch_ids", Json::array()}},
       like("call_notes")},
      {"GET", "/v1/calls/" + past + "/insights", nullptr, object_with({"insights"}), "/insights"},
      {"PATCH", "/v1/calls/" + past + "/insights/" + past + "-need", {{"status", "dismissed"}}, any_json()},
      {"POST", "/v1/calls/demo/customer-voice", {{"contact_id", jane}}, any_json()},
      {"POST", "/v1/calls/calendar-signals", body(CallCalendarSignalsRequest{std::nullopt, 0}),
       record<CallCalendarSignalsResponse>()},
      {"GET", "/v1/review/queue?status=proposed&limit=100", nullptr, like("crm_panel_review_queue"), "/updates"},
      {"GET", "/v1/review/updates?status=proposed&limit=6", nullptr, like("review_six_proposed"), "/0"},
      {"GET", "/v1/review/updates?call_id={call}&status=all&limit=50", nullptr, like("review_six_proposed"), "/0"},
      {"PATCH", "/v1/review/updates/demo-update-title", {{"fields", nothing}}, object_with({"id", "status"})},
      {"POST", "/v1/review/updates/demo-update-title/apply", nullptr, like("review_apply_encoded_id")},
      {"POST", "/v1/review/updates/demo-update-note/dismiss", nullptr, any_json()},
      {"POST", "/v1/review/updates/apply", {{"ids", {"demo-update-task", "missing"}}},
       like("review_apply_batch_two_failed")},
      {"POST", "/v1/review/email-drafts", {{"request_id", "r"}, {"drafts", {{{"contact_id", jane}}}}},
       object_with({"proposals"}), "/proposals"},
      {"GET", "/v1/promises", nullptr, any_json()},
      {"POST", "/v1/promises/p-1/kept", {{"note", nullptr}}, any_json()},
      {"GET", "/v1/insights/heat", nullptr, like("heat_list"), "/contacts"},
      {"GET", "/v1/insights/pipeline", nullptr, record<memory::PipelineInsightsResponse>()},
      {"GET", "/v1/insights/revival", nullptr, record<memory::RevivalInsightsResponse>(), "/candidates"},
      {"GET", "/v1/records/mentions", nullptr, object_with({"mentions"})},
      {"POST", "/v1/records/notes/n-1/seen", nullptr, any_json()},
      // Home, the inbox and the assistant.
      {"POST", "/v1/home/calendar", body(CalendarRequest{0, 7, std::nullopt}), record<CalendarResponse>()},
      {"POST", "/v1/home/morning-brief", body(MorningBriefRequest{0}), record<MorningBriefResponse>(), "/summary_line"},
      {"POST", "/v1/home/inbox-summary", nothing, record<InboxSummaryResponse>(), "/emails"},
      {"POST", "/v1/home/draft-reply", {{"email_id", "m"}, {"loop_id", "loop-jane-pricing"}, {"direction", "yes"}},
       record<DraftReplyResponse>(), "/body"},
      {"POST", "/v1/precall/dossier", {{"attendeeEmails", Json::array()}, {"tzOffsetMinutes", 0}},
       record<precall::PrecallDossierResponse>()},
      {"GET", "/v1/precall/nudge?event_id=" + std::string(kDemoMeetingId) + "&tz_offset_minutes=0", nullptr,
       object_with({"contact_name", "nudge"}), "/nudge/line"},
      {"GET", "/v1/inbox/command-stack?segment=now", nullptr, record<InboxCommandStackResponse>(), "/rows"},
      {"POST", "/v1/inbox/sync-now", nothing, record<InboxCommandStackResponse>()},
      {"GET", "/v1/inbox/needs-you", nullptr, record<std::vector<InboxLoopRow>>(), "/0"},
      {"GET", "/v1/inbox/loops/loop-jane-pricing/thread", nullptr, record<InboxThreadResponse>(), "/messages"},
      {"POST", "/v1/inbox/draft-reply", {{"loop_id", "loop-jane-pricing"}}, record<DraftReplyResponse>(), "/body"},
      {"POST", "/v1/inbox/ask", {{"loop_id", "loop-jane-pricing"}, {"question", "What does she want?"}},
       record<InboxAskResponse>(), "/content"},
      {"POST", "/v1/inbox/loops/loop-sam-notes/action", {{"action", "mark_done"}}, record<InboxLoopActionResponse>()},
      {"POST", "/v1/inbox/loops/loop-sam-notes/mark-unread", nothing, record<InboxMarkUnreadResponse>()},
      {"POST", "/v1/inbox/attention/d-1/mark-done", nothing, record<AttentionMarkDoneResponse>()},
      {"POST", "/v1/inbox/attachment/download", {{"loop_id", "loop-jane-pricing"}, {"attachment_id", "a"}},
       record<InboxAttachmentDownloadResponse>()},
      {"POST", "/v1/attachments", body(AttachmentUploadRequest{"a.txt", "text/plain", "aGk="}),
       record<AttachmentUploadResponse>(), "", {"attachment", "/attachmentToken"}},
      {"DELETE", "/v1/attachments/{attachment}", nullptr, any_json()},
      {"GET", "/v1/email/sync-status", nullptr, record<memory::EmailSyncStatusResponse>()},
      {"POST", "/v1/email/sync-now", nothing, record<memory::EmailSyncStatusResponse>()},
      {"POST", "/v1/complete", {{"messages", {{{"role", "user"}, {"content", "hi"}}}}}, record<CompleteResponse>()},
      {"POST", "/v1/plan-action", body(PlanActionRequest{"email Jane the pricing", std::nullopt, std::nullopt, 0}),
       record<PlanActionResponse>(), "/plan/steps"},
      {"POST", "/v1/draft-reply", {{"context", "x"}}, any_json()},
      {"POST", "/v1/transcribe", {{"audio_base64", "AAAA"}}, any_json()},
      {"POST", "/v1/metrics/product", {{"name", "app_opened"}, {"surface", "notch"}}, record<ProductEventResponse>()},
      {"POST", "/v1/scheduling/suggest-slots", {{"style", "default"}}, record<SchedulingSuggestSlotsResponse>(),
       "/slots"},
      {"POST", "/v1/scheduling/proposals", body(proposal), record<SchedulingProposalResponse>(), "",
       {"proposal", "/id"}},
      {"GET", "/v1/scheduling/proposals", nullptr, record<std::vector<SchedulingProposalResponse>>(), "/0"},
      {"POST", "/v1/scheduling/proposals/{proposal}/select-slot", {{"slot_index", 0}},
       record<SchedulingProposalResponse>()},
      {"POST", "/v1/scheduling/proposals/{proposal}/booked", {{"calendar_event_id", nullptr}},
       record<SchedulingProposalResponse>()},
      {"GET", "/v1/scheduling/proposals/replied", nullptr, record<std::vector<SchedulingProposalResponse>>(),
       "/0/proposed_slots"},
      {"POST", "/v1/scheduling/check-replies", nothing, record<SchedulingCheckRepliesResponse>()},
      // The account memory and Drive.
      {"GET", "/v1/memory/contacts/" + jane + "/dossier", nullptr, record<memory::ContactDossierResponse>()},
      {"GET", "/v1/memory/contacts/" + jane + "/profile", nullptr, record<memory::ContactProfileSnapshot>()},
      {"GET", "/v1/memory/contacts/" + jane + "/activity?limit=20", nullptr, record<memory::ActivityResponse>()},
      {"GET", "/v1/memory/contacts/" + jane + "/changes?since_checkpoint=c", nullptr,
       record<memory::ProfileChangesResponse>()},
      {"GET", "/v1/memory/contacts/" + jane + "/timeline", nullptr, record<memory::MemoryTimelineResponse>()},
      {"GET", "/v1/memory/contacts/" + jane + "/profile-markdown", nullptr, object_with({"markdown"})},
      {"POST", "/v1/memory/contacts/" + jane + "/profile-markdown", {{"markdown", "# Jane"}}, any_json()},
      {"POST", "/v1/memory/contacts/" + jane + "/wiki-fact", {{"fact_key", "k"}, {"value", "v"}}, any_json()},
      {"GET", "/v1/memory/companies/acme-corp/profile", nullptr, record<memory::CompanyProfileSnapshot>()},
      {"GET", "/v1/memory/companies/acme-corp/activity?limit=20", nullptr, record<memory::ActivityResponse>()},
      {"GET", "/v1/memory/deals/demo-deal-acme/profile", nullptr, record<memory::DealProfileResponse>()},
      {"GET", "/v1/drive/sync-status", nullptr, record<drive::DriveSyncStatusResponse>()},
      {"POST", "/v1/drive/sync-now", nothing, record<drive::DriveSyncStatusResponse>()},
      {"GET", "/v1/drive/recent", nullptr, record<drive::DriveRecentFilesResponse>(), "/files"},
      {"GET", "/v1/drive/artifacts?subject_type=contact&subject_id=" + jane, nullptr,
       record<drive::DriveArtifactsResponse>()},
      {"POST", "/v1/drive/link", {{"drive_file_row_id", "r"}, {"subject_type", "contact"}, {"subject_id", jane}},
       record<drive::DriveLinkResponse>()},
      {"POST", "/v1/drive/search", {{"query", "pricing"}, {"kind", "any"}, {"limit", 5}}, object_with({"results"}),
       "/results"},
      {"POST", "/v1/drive/share", {{"drive_file_row_id", "r"}, {"audience", "anyone_with_link"}}, any_json()},
      // Dictation.
      {"POST", "/v1/dictation/transform", {{"text", "hi"}, {"operation", "dictate"}}, object_with({"text"})},
      {"GET", "/v1/dictation/vocabulary", nullptr, object_with({"terms"})},
      {"PUT", "/v1/dictation/vocabulary", {{"terms", {"Acme"}}}, object_with({"terms"})},
      {"GET", "/v1/dictation/preferences", nullptr, object_with({"language", "style_note"})},
      {"PUT", "/v1/dictation/preferences", {{"language", "en"}}, object_with({"language"})},
      {"POST", "/v1/dictation/style/learn", {{"sample", "Hi there"}}, object_with({"style_note"})},
      {"GET", "/v1/dictation/snippets", nullptr, object_with({"snippets"})},
      {"PUT", "/v1/dictation/snippets", {{"snippets", {{{"trigger", "sig"}, {"text", "Best"}}}}},
       object_with({"snippets"}), "", {"snippet", "/snippets/0/id"}},
      {"DELETE", "/v1/dictation/snippets/{snippet}", nullptr, object_with({"snippets"})},
      {"POST", "/v1/dictation/media/search", {{"query", "yay"}, {"kind", "gif"}}, object_with({"results"})},
      {"GET", "/v1/dictation/media/favorites", nullptr, object_with({"favorites"})},
      {"PUT", "/v1/dictation/media/favorites", {{"kind", "gif"}, {"url", "https://media.example/yay.gif"}},
       object_with({"favorite_id"}), "", {"favorite", "/favorite_id"}},
      {"DELETE", "/v1/dictation/media/favorites/{favorite}", nullptr, any_json()},
      // Last, what removes what the cases above used, and ends the session.
      {"DELETE", "/v1/team/members/" + mate, nullptr, record<RemoveTeamMemberResponse>()},
      {"DELETE", "/v1/calls/{call}", nullptr, any_json()},
      {"POST", "/auth/logout", {{"device_id", "d"}, {"all_devices", false}}, record<LogoutResponse>()},
      {"POST", "/v1/account/delete", {{"confirm", "DELETE"}}, record<DeleteAccountResponse>()},
  };
}

// ---- the routes the program builds, found in its sources ----------------------------------------------------

std::string read_text(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool is_route(std::string_view text) { return text.starts_with("/v1/") || text.starts_with("/auth/"); }

// The end of the placeholder "${...}" that begins at `at`, or npos when none begins there.
std::size_t placeholder_end(std::string_view text, std::size_t at) {
  if (text.substr(at, 2) != "${") return std::string_view::npos;
  const auto close = text.find('}', at + 2);
  return close == std::string_view::npos ? close : close + 1;
}

// The route as a pattern: the query cut off, every placeholder ("{}" or "${...}") one "*" segment.
std::string route_pattern(std::string_view route) {
  std::string pattern;
  for (std::size_t at = 0; at < route.size();) {
    if (const auto end = placeholder_end(route, at); end != std::string_view::npos) {
      pattern += '*';
      at = end;
    } else if (route.substr(at, 2) == "{}") {
      pattern += '*';
      at += 2;
    } else {
      pattern += route[at++];
    }
  }
  pattern = pattern.substr(0, pattern.find('?'));
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  return pattern;
}

// The text of the string literal that opens at `at` and its end, when it is a quoted route ("..." or '...') or a
// template literal (`...`, whose placeholders may hold any character but "}"). The sources are scanned by hand, not
// by a regular expression: the library's matcher recurses once per character and a long template overflows the
// stack.
std::optional<std::pair<std::string, std::size_t>> literal_at(std::string_view code, std::size_t at) {
  const char quote = code[at];
  if (quote == '"' || quote == '\'') {
    const auto close = code.find(quote, at + 1);
    const auto text = code.substr(at + 1, close == std::string_view::npos ? 0 : close - at - 1);
    if (close == std::string_view::npos || !is_route(text)) return std::nullopt;
    return std::pair{std::string(text), close + 1};
  }
  if (quote != '`') return std::nullopt;
  for (std::size_t end = at + 1; end < code.size();) {
    if (code[end] == '`') return std::pair{std::string(code.substr(at + 1, end - at - 1)), end + 1};
    if (code[end] != '$') {
      ++end;
    } else {
      end = placeholder_end(code, end);
      if (end == std::string_view::npos) return std::nullopt;
    }
  }
  return std::nullopt;
}

// Constant name -> the route it holds, for each `const NAME = '/v1/...'`.
std::map<std::string, std::string> route_constants(std::string_view text) {
  const auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::map<std::string, std::string> constants;
  for (auto at = text.find("const"); at != std::string_view::npos; at = text.find("const", at + 1)) {
    std::size_t next = at + 5;
    const auto skip_spaces = [&] {
      const auto from = next;
      while (next < text.size() && is_space(text[next])) ++next;
      return next > from;
    };
    if (!skip_spaces()) continue;
    const auto name_start = next;
    while (next < text.size() && is_word(text[next])) ++next;
    if (next == name_start) continue;
    const std::string name(text.substr(name_start, next - name_start));
    skip_spaces();
    if (next >= text.size() || text[next] != '=') continue;
    ++next;
    skip_spaces();
    if (next >= text.size() || text[next] != '\'') continue;
    if (const auto literal = literal_at(text, next)) constants[name] = literal->first;
  }
  return constants;
}

// The routes one file builds: quoted literals that begin "/v1/" or "/auth/", and template literals that begin
// with a constant holding one, outside comment lines.
std::set<std::string> routes_in(const std::string& text) {
  auto constants = route_constants(text);
  std::string code;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find_first_not_of(" \t");
    if (first != std::string::npos && (line.compare(first, 2, "//") == 0 || line[first] == '*' ||
                                       line.compare(first, 2, "/*") == 0)) {
      continue;
    }
    code += line + "\n";
  }
  std::set<std::string> routes;
  for (std::size_t at = 0; at < code.size();) {
    const auto literal = literal_at(code, at);
    if (!literal) {
      ++at;
      continue;
    }
    std::string route = literal->first;
    at = literal->second;
    if (route.starts_with("${")) {
      const auto name = route.substr(2, route.find('}') - 2);
      if (!constants.contains(name)) continue;
      route = constants[name] + route.substr(route.find('}') + 1);
    }
    if (!is_route(route)) continue;
    route = route_pattern(route);
    if (route != "/v1" && route != "/auth") routes.insert(route);
  }
  return routes;
}

bool is_program_source(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::string ext = path.extension().string();
  // Unit tests sit beside the sources; the browser suites live outside the scanned folders.
  if (name.find(".test.") != std::string::npos) return false;
  return ext == ".cpp" || ext == ".h" || ext == ".ts" || ext == ".svelte";
}

// Route pattern -> a file that builds it. The service's WebSockets are not REST routes.
std::map<std::string, std::string> program_routes() {
  std::map<std::string, std::string> routes;
  const fs::path sources = voro::testing::test_path(VORO_SOURCE_DIR);
  for (const char* folder : {"src", "web/src"}) {
    for (const auto& entry : fs::recursive_directory_iterator(sources / folder)) {
      if (!entry.is_regular_file() || !is_program_source(entry.path())) continue;
      for (const auto& route : routes_in(read_text(entry.path()))) {
        if (path_matches(kCallStreamPattern, route) || route == kDictationPath) continue;
        routes.emplace(route, entry.path().lexically_relative(sources).string());
      }
    }
  }
  return routes;
}

TEST(DemoRouteScan, FindsTheRoutesOfLiteralsTemplatesAndConstants) {
  const auto routes = routes_in(R"(
    const NOTES = '/v1/notes';
    // "/v1/in-a-comment"
    const path = client::route("/v1/memory/contacts/{}/activity?limit={}", id, limit);
    crmRequest('GET', `/v1/calls/${pathId(target.callId as string)}/notes`);
    crmRequest('DELETE', `${NOTES}/${pathId(id)}`);
    if (!path.starts_with("/v1/")) return;
  )");
  EXPECT_EQ(routes, (std::set<std::string>{"/v1/notes", "/v1/notes/*", "/v1/memory/contacts/*/activity",
                                           "/v1/calls/*/notes"}));
}

TEST(DemoRouteScan, ShapesDifferWhereThePagesWouldMisread) {
  const Json want = {{"items", {{{"id", "a"}, {"title", nullptr}, {"tags", {"x"}}}}}, {"next", nullptr}};
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"items", {{{"id", "b"}, {"title", "t"}, {"tags", Json::array()}}}}, {"next", "c"}}, ""},
      {{{"items", Json::array()}, {"next", nullptr}}, ""},
      {{{"items", {{{"id", 1}, {"title", "t"}, {"tags", Json::array()}}}}, {"next", nullptr}},
       "answer.items[0].id: number where the pages read string"},
      {{{"items", {{{"id", "b"}, {"tags", Json::array()}}}}, {"next", nullptr}}, "answer.items[0].title: missing"},
      {{{"items", Json::array({"b"})}, {"next", nullptr}}, "answer.items[0]: an object is expected"},
      {{{"items", {{"id", "b"}}}, {"next", nullptr}}, "answer.items: a list is expected"},
      {Json::array(), "answer: an object is expected"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(shape_mismatch(want, got, "answer"), expected) << got;
}

class DemoRoutesTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    install_demo_service(service, clock);
  }

  // One request with the demo session's bearer token; the answer's status and body.
  std::pair<int, std::string> send(const std::string& method, const std::string& target, const Json& body) {
    static const std::map<std::string, net::HttpMethod> kMethods = {
        {"GET", net::HttpMethod::Get},     {"POST", net::HttpMethod::Post},    {"PUT", net::HttpMethod::Put},
        {"PATCH", net::HttpMethod::Patch}, {"DELETE", net::HttpMethod::Delete}};
    net::HttpRequest request{.method = kMethods.at(method), .url = service.base_url() + target};
    request.headers = {{"authorization", "Bearer " + token}, {"content-type", "application/json"}};
    if (!body.is_null()) request.body = body.dump();
    const auto answer = net::HttpClient(runtime).send(request);
    if (!answer) return {0, answer.error().message};
    return {answer->status, answer->body};
  }

  ManualClock clock;
  net::Runtime runtime;
  std::string token = make_test_jwt(account_claims(clock.wall_now() + std::chrono::hours(1)));
};

TEST_F(DemoRoutesTest, EveryRouteTheProgramBuildsIsAnsweredWithWhatItsReaderTakes) {
  const auto cases = route_cases();
  for (const auto& [route, file] : program_routes()) {
    const bool covered = std::any_of(cases.begin(), cases.end(), [&](const RouteCase& known) {
      return path_matches(route, route_pattern(known.target));
    });
    EXPECT_TRUE(covered) << route << " (built in " << file << ") has no demo answer here";
  }

  std::map<std::string, std::string> kept;
  const auto with_kept = [&](std::string text) {
    for (const auto& [name, value] : kept) {
      for (auto at = text.find("{" + name + "}"); at != std::string::npos; at = text.find("{" + name + "}")) {
        text.replace(at, name.size() + 2, value);
      }
    }
    return text;
  };
  for (const auto& known : cases) {
    const std::string target = with_kept(known.target);
    const Json body = known.body.is_null() ? Json() : Json::parse(with_kept(known.body.dump()));
    const auto [status, answer] = send(known.method, target, body);
    const std::string name = known.method + " " + target;
    if (status < 200 || status > 299) {
      ADD_FAILURE() << name << ": " << status << " " << answer;
      continue;
    }
    EXPECT_EQ(known.reader(answer), "") << name << ": " << answer;
    const Json value = Json::parse(answer, nullptr, false);
    if (!known.filled.empty()) {
      const auto pointer = Json::json_pointer(known.filled);
      EXPECT_TRUE(value.contains(pointer) && filled(value[pointer])) << name << ": nothing at " << known.filled;
    }
    if (!known.keep.first.empty()) {
      const auto pointer = Json::json_pointer(known.keep.second);
      ASSERT_TRUE(value.contains(pointer) && value[pointer].is_string()) << name << ": no " << known.keep.second;
      kept[known.keep.first] = value[pointer].get<std::string>();
    }
  }
}

}  // namespace
}  // namespace voro::testing
