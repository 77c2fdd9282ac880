#include "support/demo_service.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <algorithm>
#include <chrono>
#include <map>

#include <fmt/chrono.h>

#include "base/random.h"
#include "crm/demo_crm.h"
#include "net/url.h"
#include "protocol/calendar.h"
#include "protocol/contact_dossier.h"
#include "protocol/morning_brief.h"
#include "protocol/pipeline_insights.h"
#include "protocol/email_sync.h"
#include "protocol/inbox_command_stack.h"
#include "protocol/inbox_summary.h"
#include "protocol/inbox_thread.h"
#include "protocol/json/record.h"
#include "protocol/precall_dossier.h"
#include "support/demo_answers.h"
#include "support/demo_call_routes.h"
#include "support/demo_routes.h"
#include "support/dev_auth_routes.h"
#include "support/test_jwt.h"

namespace voro::testing {
namespace {

using namespace demo;  // NOLINT(google-build-using-namespace): the demo's answer helpers

namespace json = protocol::json;

// A connect flow between its begin and its sync: the program's callback, and whether the browser came by.
struct PendingConnection {
  std::string provider;
  std::string redirect_uri;
  bool authorized = false;
};

// Everything the demo creates, renames or lists.
struct DemoData {
  std::mutex mutex;
  std::vector<Json> companies;
  std::vector<Json> contacts;
  std::vector<Json> rapport;
  std::map<std::string, PendingConnection> pending;  // by connection id
  std::vector<Json> connections;
};

// Every member a contact or company record carries, null until set, as the pages read them.
const Json kBlankContact = {{"title", nullptr},        {"email", nullptr},      {"phone", nullptr},
                            {"linkedin_url", nullptr}, {"company_id", nullptr}, {"company_name", nullptr},
                            {"stage", nullptr}};
const Json kBlankCompany = {{"domain", nullptr}, {"website", nullptr}, {"industry", nullptr}, {"notes", nullptr}};

Json completed(const Json& blank, const Json& record) {
  Json whole = blank;
  whole.update(record);
  return whole;
}

std::shared_ptr<DemoData> initial_data() {
  auto data = std::make_shared<DemoData>();
  Json company = completed(kBlankCompany, crm::demo_company_body());
  company["id"] = kDemoCompanyId;
  data->companies.push_back(std::move(company));
  Json contact = completed(kBlankContact, crm::demo_contact_body(kDemoCompanyId));
  contact["id"] = kDemoContactId;
  contact["company_name"] = "Acme Corp";
  data->contacts.push_back(std::move(contact));
  for (const auto& note : crm::kDemoRapportNotes) {
    Json entry = crm::demo_rapport_body(kDemoContactId, note);
    entry["id"] = new_uuid_v4();
    data->rapport.push_back(std::move(entry));
  }
  return data;
}

std::string last_segment(std::string_view path) { return std::string(path.substr(path.rfind('/') + 1)); }

// A created record: the request's object on a blank record, with a new id (and the company's name for a contact).
ServerResponse create(DemoData& data, std::vector<Json>& into, const ServerRequest& request,
                      std::string_view required_key, const Json& blank = Json::object()) {
  if (!body_of(request).is_object()) return invalid("a JSON object is expected");
  Json record = completed(blank, body_of(request));
  const auto key = record.find(required_key);
  if (key == record.end() || !key->is_string()) return invalid(std::string(required_key) + " is required");
  record["id"] = new_uuid_v4();
  if (const auto company = record.find("company_id"); company != record.end() && company->is_string()) {
    for (const auto& known : data.companies) {
      if (known.at("id") == *company) record["company_name"] = known.at("name");
    }
  }
  into.push_back(record);
  return ServerResponse::json(201, record);
}

// What the Records and dossier pages and the assistant's CRM steps change.
void install_crm_changes(FakeVoroService& service, const std::shared_ptr<DemoData>& data) {
  service.route("PATCH", "/v1/crm/contacts/*", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    return patch_record(data->contacts, request, "contact", 3);
  });
  service.route("PATCH", "/v1/crm/companies/*", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    return patch_record(data->companies, request, "company", 3);
  });
  service.route("DELETE", "/v1/crm/contacts/*", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    return delete_record(data->contacts, request, "contact", 3);
  });
  // Installed after the contact's own PATCH, which would take "bulk-stage" for an id.
  service.route("PATCH", "/v1/crm/contacts/bulk-stage", [data](const ServerRequest& request) {
    const Json ids = body_value(request, "ids");
    const Json stage = body_value(request, "stage");
    if (!ids.is_array() || !stage.is_string()) return invalid("ids and stage are required");
    Json results = Json::array();
    std::lock_guard lock(data->mutex);
    for (const auto& id : ids) {
      const auto contact = std::find_if(data->contacts.begin(), data->contacts.end(),
                                        [&](const Json& known) { return known.at("id") == id; });
      if (contact != data->contacts.end()) (*contact)["stage"] = stage;
      results.push_back({{"id", id}, {"status", contact != data->contacts.end() ? "updated" : "failed"},
                         {"error", contact != data->contacts.end() ? Json(nullptr) : Json("contact not found")}});
    }
    return ok({{"results", results}});
  });
  service.route("POST", "/v1/crm/contacts/*/lifecycle", [data](const ServerRequest& request) {
    const Json action = body_value(request, "action");
    if (!action.is_string()) return invalid("action is required");
    const Json change = {{"lifecycle_status", action}};
    std::lock_guard lock(data->mutex);
    for (auto& contact : data->contacts) {
      if (contact.at("id") != segment_at(request.path, 3)) continue;
      contact.update(change);
      return ok(contact);
    }
    return not_found("contact");
  });
  // The dossier's open items: taken and answered, kept by the page.
  service.route("POST", "/v1/crm/contacts/*/state", [](const ServerRequest& request) {
    const Json text = body_value(request, "text");
    if (!text.is_string()) return invalid("text is required");
    return ServerResponse::json(201, {{"id", new_uuid_v4()}, {"contact_id", segment_at(request.path, 3)},
                                      {"kind", body_value(request, "kind")}, {"text", text}, {"status", "open"}});
  });
  service.route("PATCH", "/v1/crm/contact-state/*", [](const ServerRequest& request) {
    Json item = body_of(request);
    if (!item.is_object()) return invalid("a JSON object is expected");
    item["id"] = segment_at(request.path, 3);
    return ok(item);
  });
  service.route("POST", "/v1/crm/rapport-notes", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    return create(*data, data->rapport, request, "contact_id");
  });
  service.route("POST", "/v1/crm/next-actions", [](const ServerRequest& request) {
    if (!body_value(request, "contact_id").is_string()) return invalid("contact_id is required");
    Json task = body_of(request);
    task["id"] = new_uuid_v4();
    task["completed"] = false;
    return ServerResponse::json(201, task);
  });
  service.route("PATCH", "/v1/crm/next-actions/*", [](const ServerRequest& request) {
    return ok({{"id", segment_at(request.path, 3)}, {"completed", body_value(request, "completed", false)}});
  });
}

void install_crm_routes(FakeVoroService& service, const std::shared_ptr<DemoData>& data) {
  service.route("GET", "/v1/crm/contacts", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ServerResponse::json(200, Json(data->contacts));
  });
  service.route("POST", "/v1/crm/contacts", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    return create(*data, data->contacts, request, "first_name", kBlankContact);
  });
  service.route("GET", "/v1/crm/contacts/*", [data](const ServerRequest& request) {
    const std::string id = last_segment(request.path);
    std::lock_guard lock(data->mutex);
    for (const auto& contact : data->contacts) {
      if (contact.at("id") == id) return ServerResponse::json(200, contact);
    }
    return not_found("contact");
  });
  service.route("GET", "/v1/crm/companies", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ServerResponse::json(200, Json(data->companies));
  });
  service.route("POST", "/v1/crm/companies", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    return create(*data, data->companies, request, "name", kBlankCompany);
  });
  service.route("GET", "/v1/crm/rapport", [data](const ServerRequest& request) {
    const std::string wanted = request.query_param("contact_id").value_or("");
    std::lock_guard lock(data->mutex);
    Json notes = Json::array();
    for (const auto& note : data->rapport) {
      if (wanted.empty() || note.at("contact_id") == wanted) notes.push_back(note);
    }
    return ServerResponse::json(200, notes);
  });
  service.route("POST", "/v1/crm/rapport", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    return create(*data, data->rapport, request, "contact_id");
  });
  service.route("GET", "/v1/crm/integration/status", [](const ServerRequest&) {
    return ServerResponse::json(200, {{"provider", "voro"}, {"connected", true}, {"external_crm", nullptr}});
  });
  install_crm_changes(service, data);
}

// Only the program's own loopback callback may be sent on to: the page is no open redirect.
bool is_loopback_callback(const std::string& uri) {
  const auto parsed = net::parse_url(uri);
  return parsed && parsed->scheme == "http" && parsed->host == "127.0.0.1";
}

Json connections_answer(const DemoData& data) { return {{"connections", data.connections}}; }

bool connected(const DemoData& data, std::string_view provider) {
  return std::any_of(data.connections.begin(), data.connections.end(),
                     [provider](const Json& connection) { return connection.at("provider") == provider; });
}

void install_connection_routes(FakeVoroService& service, const std::shared_ptr<DemoData>& data) {
  const std::string page = service.base_url() + "/demo/connect";
  service.route("POST", "/v1/composio/connect/begin", [data, page](const ServerRequest& request) {
    const Json body = body_of(request);
    const auto provider = body.is_object() ? body.find("provider") : body.end();
    const auto redirect = body.is_object() ? body.find("redirect_uri") : body.end();
    if (provider == body.end() || !provider->is_string() || redirect == body.end() || !redirect->is_string() ||
        !is_loopback_callback(*redirect)) {
      return invalid("a provider and the program's loopback redirect_uri are required");
    }
    const std::string id = new_uuid_v4();
    std::lock_guard lock(data->mutex);
    data->pending[id] = PendingConnection{*provider, *redirect, false};
    return ServerResponse::json(200, {{"redirect_url", page + "?connection_id=" + id}, {"connection_id", id}});
  });
  // The provider's sign-in, already agreed to: straight on to the program's callback.
  service.route("GET", "/demo/connect", [data](const ServerRequest& request) {
    const std::string id = request.query_param("connection_id").value_or("");
    std::lock_guard lock(data->mutex);
    const auto pending = data->pending.find(id);
    if (pending == data->pending.end()) return not_found("connection");
    pending->second.authorized = true;
    ServerResponse onward{302, {{"location", pending->second.redirect_uri + "?status=success"}}, ""};
    return onward;
  });
  service.route("POST", "/v1/composio/connect/sync", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    for (auto pending = data->pending.begin(); pending != data->pending.end();) {
      if (!pending->second.authorized) {
        ++pending;
        continue;
      }
      if (!connected(*data, pending->second.provider)) {
        data->connections.push_back({{"id", pending->first},
                                     {"provider", pending->second.provider},
                                     {"status", "ACTIVE"},
                                     {"account_label", kDemoUserEmail}});
      }
      pending = data->pending.erase(pending);
    }
    return ServerResponse::json(200, connections_answer(*data));
  });
  service.route("POST", "/v1/composio/connections", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ServerResponse::json(200, connections_answer(*data));
  });
  service.route("POST", "/v1/composio/disconnect", [data](const ServerRequest& request) {
    const Json body = body_of(request);
    const auto id = body.is_object() ? body.find("connection_id") : body.end();
    if (id == body.end() || !id->is_string()) return invalid("connection_id is required");
    std::lock_guard lock(data->mutex);
    std::erase_if(data->connections, [&](const Json& connection) { return connection.at("id") == *id; });
    return ServerResponse::json(200, connections_answer(*data));
  });
}

std::int64_t unix_ms(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

const protocol::CalendarAttendee kJane{"Jane Doe", std::string(crm::kDemoContactEmail), false};
const protocol::CalendarAttendee kUser{"Demo User", std::string(kDemoUserEmail), true};

// The meetings as of `now`: Jane Doe about 90 minutes ahead (on the quarter hour) and a team call tomorrow.
std::vector<protocol::CalendarEventItem> meetings(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto quarter = floor<minutes>(now) - minutes(floor<minutes>(now).time_since_epoch().count() % 15);
  const auto next = quarter + minutes(90);
  protocol::CalendarEventItem jane{std::string(kDemoMeetingId), "Acme Corp — follow-up with Jane Doe",
                                   unix_ms(next), unix_ms(next + minutes(30)), std::nullopt,
                                   "https://meet.example/acme-follow-up", "Pricing and rollout for her AE team.",
                                   2, {kUser, kJane}};
  const auto tomorrow = quarter + hours(24);
  protocol::CalendarEventItem team{"demo-meeting-pipeline", "Pipeline review", unix_ms(tomorrow),
                                   unix_ms(tomorrow + minutes(45)), "Room 2", std::nullopt, std::nullopt, 2,
                                   {kUser, {"Sam Rivera", "sam@demo.example", false}}};
  return {std::move(jane), std::move(team)};
}

void install_calendar_routes(FakeVoroService& service, const std::shared_ptr<DemoData>& data, const Clock& clock) {
  service.route("POST", "/v1/home/calendar", [data, &clock](const ServerRequest&) {
    protocol::CalendarResponse answer;
    answer.source = "demo";
    {
      std::lock_guard lock(data->mutex);
      answer.connected = connected(*data, "google_calendar");
    }
    if (answer.connected) answer.events = meetings(clock.wall_now());
    return ServerResponse::json(200, json::to_value(answer));
  });
  // A meeting link of the next meeting matches it.
  service.route("POST", "/v1/calls/calendar-signals", [data, &clock](const ServerRequest& request) {
    protocol::CallCalendarSignalsResponse signals;
    const Json link = body_value(request, "meeting_url");
    std::lock_guard lock(data->mutex);
    if (connected(*data, "google_calendar")) {
      for (auto& meeting : meetings(clock.wall_now())) {
        if (meeting.meeting_url && link == *meeting.meeting_url) signals.event = std::move(meeting);
      }
    }
    signals.matched = signals.event.has_value();
    return ok(json::to_value(signals));
  });
  service.route("POST", "/v1/home/morning-brief", [data, &clock](const ServerRequest&) {
    protocol::MorningBriefResponse brief;
    brief.generated_at_ms = unix_ms(clock.wall_now());
    brief.summary_line = "Jane Doe is waiting on pricing before your follow-up today.";
    brief.review_count = 3;
    brief.inbox_connected = true;
    brief.inbox_overview = "2 need you: Jane Doe asked for 8-seat pricing and answered your meeting times.";
    std::lock_guard lock(data->mutex);
    brief.calendar_connected = connected(*data, "google_calendar");
    if (brief.calendar_connected) {
      const auto next = meetings(clock.wall_now()).front();
      protocol::MorningBriefMeeting meeting;
      meeting.id = next.id;
      meeting.title = next.title;
      meeting.start_ms = next.start_ms;
      meeting.end_ms = next.end_ms;
      meeting.meeting_url = next.meeting_url;
      meeting.attendees_in_crm = 1;
      meeting.attendee_total = next.attendee_count;
      meeting.attendees = next.attendees;
      meeting.deal_name = "Acme Corp — AE team";
      meeting.deal_stage = "demo";
      brief.meetings.push_back(std::move(meeting));
    }
    return ok(json::to_value(brief));
  });
  service.route("POST", "/v1/precall/dossier", [&clock](const ServerRequest&) {
    const auto next = meetings(clock.wall_now()).front();
    protocol::precall::PrecallDossierResponse dossier;
    dossier.meeting = {next.id, next.title, next.start_ms, next.end_ms, next.location, next.meeting_url,
                       next.description, next.attendees};
    protocol::precall::DossierPerson jane;
    jane.name = "Jane Doe";
    jane.title = "VP Sales";
    jane.company = "Acme Corp";
    jane.company_blurb = "50-person sales team evaluating AI sales tools.";
    jane.in_crm = true;
    jane.contact_id = std::string(kDemoContactId);
    jane.opener = "Ask how the half-marathon training is going.";
    dossier.people.push_back(std::move(jane));
    dossier.anchor_kind = protocol::precall::DossierAnchorKind::kUpcomingMeeting;
    dossier.objective = "Agree on a pilot for her AE team.";
    return ServerResponse::json(200, json::to_value(dossier));
  });
}

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(std::chrono::system_clock::to_time_t(time)));
}

// One loop of the demo mailbox with the message behind it.
struct DemoLoop {
  protocol::InboxLoopRow row;
  protocol::InboxThreadMessage message;
};

// The demo mailbox; the reply of a proposal whose meeting was booked is gone from it.
std::vector<DemoLoop> demo_loops(std::chrono::system_clock::time_point now, const demo::BookedProposals& booked) {
  using namespace std::chrono;
  using protocol::InboxLoopPrimaryAction;
  using protocol::InboxLoopSegment;
  using protocol::InboxLoopStatusDot;
  using protocol::InboxLoopType;
  const auto loop = [&](std::string id, InboxLoopSegment segment, InboxLoopType type, InboxLoopStatusDot dot,
                        std::string sender, std::string email, std::string subject, std::string body,
                        InboxLoopPrimaryAction action, minutes age) {
    DemoLoop demo;
    demo.row.id = std::move(id);
    demo.row.segment = segment;
    demo.row.loop_type = type;
    demo.row.status_dot = dot;
    demo.row.sender_display = sender;
    demo.row.sender_email = email;
    demo.row.subject = subject;
    demo.row.summary = body.substr(0, body.find('.') + 1);
    demo.row.primary_action = action;
    demo.row.last_message_at = rfc3339_utc(now - age);
    demo.row.last_message_snippet = body.substr(0, 80);
    demo.row.thread_count = 1;
    demo.row.capabilities = {true, true, true, true};
    demo.message.sender_display = std::move(sender);
    demo.message.sender_email = std::move(email);
    demo.message.subject = std::move(subject);
    demo.message.to = {std::string(kDemoUserEmail)};
    demo.message.body = std::move(body);
    demo.message.sent_at = demo.row.last_message_at;
    return demo;
  };
  std::vector<DemoLoop> loops;
  loops.push_back(loop("loop-jane-pricing", InboxLoopSegment::kNow, InboxLoopType::kReplyNeeded,
                       InboxLoopStatusDot::kNeedsYou, "Jane Doe", std::string(crm::kDemoContactEmail),
                       "Pricing for 8 seats",
                       "Can you send pricing for 8 AE seats before our call? I need it for my budget review.",
                       InboxLoopPrimaryAction::kDraft, minutes(40)));
  loops.back().row.company_display = "Acme Corp";
  loops.back().row.crm_contact_id = std::string(kDemoContactId);
  loops.back().row.crm_company_id = std::string(kDemoCompanyId);
  loops.back().row.why_here = "Jane asked you a direct question.";
  loops.back().row.voro_suggests = "Send the 8-seat pricing with the pilot option.";
  loops.push_back(loop("loop-jane-times", InboxLoopSegment::kNow, InboxLoopType::kScheduleBook,
                       InboxLoopStatusDot::kNeedsYou, "Jane Doe", std::string(crm::kDemoContactEmail),
                       "Re: Acme Corp <> Voro Demo: Intro",
                       "Tomorrow afternoon works for me. Either 2 or 4 is fine, pick whichever suits you.",
                       InboxLoopPrimaryAction::kBook, minutes(25)));
  loops.back().row.company_display = "Acme Corp";
  loops.back().row.crm_contact_id = std::string(kDemoContactId);
  loops.back().row.crm_company_id = std::string(kDemoCompanyId);
  loops.back().row.entity_kind = "human_prospect";
  loops.back().row.proposal_id = std::string(kDemoRepliedProposalId);
  loops.back().row.why_here = "Jane answered the meeting times you proposed.";
  loops.push_back(loop("loop-sam-notes", InboxLoopSegment::kPeople, InboxLoopType::kConfirmDone,
                       InboxLoopStatusDot::kWaiting, "Sam Rivera", "sam@demo.example", "Notes from the Acme demo",
                       "Shared my notes from the Acme demo. Let me know if anything is missing.",
                       InboxLoopPrimaryAction::kMarkDone, minutes(180)));
  loops.push_back(loop("loop-newsletter", InboxLoopSegment::kMarketing, InboxLoopType::kConfirmDone,
                       InboxLoopStatusDot::kMuted, "Sales Weekly", "news@newsletter.example", "This week in sales",
                       "Five ways to shorten your sales cycle.", InboxLoopPrimaryAction::kMarkDone, minutes(600)));
  std::erase_if(loops, [&booked](const DemoLoop& demo) {
    return demo.row.proposal_id.has_value() && booked.contains(*demo.row.proposal_id);
  });
  return loops;
}

protocol::InboxCommandStackResponse command_stack(std::chrono::system_clock::time_point now,
                                                  const demo::BookedProposals& booked) {
  using protocol::InboxLoopSegment;
  protocol::InboxCommandStackResponse stack;
  stack.connected = true;
  stack.synced_at = rfc3339_utc(now);
  stack.coverage_complete = true;
  for (auto& loop : demo_loops(now, booked)) {
    const auto& row = loop.row;
    if (row.status_dot == protocol::InboxLoopStatusDot::kNeedsYou) stack.needs_you_count += 1;
    auto& counts = stack.segments;
    (row.segment == InboxLoopSegment::kNow       ? counts.now
     : row.segment == InboxLoopSegment::kWaiting ? counts.waiting
     : row.segment == InboxLoopSegment::kPeople  ? counts.people
                                                 : counts.marketing) += 1;
    stack.rows.push_back(std::move(loop.row));
  }
  stack.status_line = fmt::format("{} need you", stack.needs_you_count);
  stack.inbox_total_count = static_cast<std::uint32_t>(stack.rows.size());
  stack.marketing_preview = {1, {"Sales Weekly"}};
  return stack;
}

void install_inbox_routes(FakeVoroService& service, const Clock& clock,
                          const std::shared_ptr<const demo::BookedProposals>& booked) {
  const auto stack = [&clock, booked](const ServerRequest&) {
    return ServerResponse::json(200, json::to_value(command_stack(clock.wall_now(), *booked)));
  };
  service.route("GET", "/v1/inbox/command-stack", stack);
  service.route("POST", "/v1/inbox/sync-now", stack);
  service.route("GET", "/v1/inbox/needs-you", [&clock, booked](const ServerRequest&) {
    std::vector<protocol::InboxLoopRow> needs_you;
    for (auto& loop : demo_loops(clock.wall_now(), *booked)) {
      if (loop.row.status_dot == protocol::InboxLoopStatusDot::kNeedsYou) needs_you.push_back(std::move(loop.row));
    }
    return ServerResponse::json(200, json::to_value(needs_you));
  });
  service.route("GET", "/v1/inbox/loops/*/thread", [&clock, booked](const ServerRequest& request) {
    const std::string path = request.path.substr(0, request.path.rfind('/'));
    const std::string id = last_segment(path);
    for (auto& loop : demo_loops(clock.wall_now(), *booked)) {
      if (loop.row.id != id) continue;
      protocol::InboxThreadResponse thread;
      thread.reply_to = {*loop.message.sender_email};
      thread.messages.push_back(std::move(loop.message));
      return ServerResponse::json(200, json::to_value(thread));
    }
    return not_found("loop");
  });
  const auto sync_status = [&clock](const ServerRequest&) {
    protocol::memory::EmailSyncStatusResponse status;
    status.connected = true;
    status.phase = protocol::memory::EmailSyncPhase::kForward;
    status.threads_processed = 3;
    status.threads_total_estimate = 3;
    status.facts_written = 3;
    status.last_sync_at = rfc3339_utc(clock.wall_now());
    return ServerResponse::json(200, json::to_value(status));
  };
  service.route("POST", "/v1/home/inbox-summary", [&clock, booked](const ServerRequest&) {
    protocol::InboxSummaryResponse summary;
    summary.connected = true;
    summary.overview = "2 need you: Jane Doe asked for 8-seat pricing and answered your meeting times.";
    for (const auto& loop : demo_loops(clock.wall_now(), *booked)) {
      summary.emails.push_back({loop.row.id, loop.row.sender_display, loop.row.subject, loop.row.summary,
                                loop.row.status_dot == protocol::InboxLoopStatusDot::kNeedsYou});
    }
    return ok(json::to_value(summary));
  });
  service.route("GET", "/v1/email/sync-status", sync_status);
  service.route("POST", "/v1/email/sync-now", sync_status);
}

// What Home shows beside the calendar: a revival candidate, Jane Doe's dossier, and valid empty lists where the
// demo has nothing to show.
void install_home_routes(FakeVoroService& service, const Clock& clock) {
  service.route("GET", "/v1/insights/revival", [](const ServerRequest&) {
    protocol::memory::RevivalInsightsResponse revival;
    revival.candidates.push_back({"priya-patel", "Priya Patel",
                                  "Asked to reconnect after their budget cycle; it has started.", 46, "Globex"});
    return ServerResponse::json(200, json::to_value(revival));
  });
  service.route("GET", "/v1/insights/pipeline", [&clock](const ServerRequest&) {
    protocol::memory::PipelineInsightsResponse pipeline;
    pipeline.computed_at = rfc3339_utc(clock.wall_now());
    return ServerResponse::json(200, json::to_value(pipeline));
  });
  service.route("GET", "/v1/memory/contacts/*/dossier", [](const ServerRequest& request) {
    const std::string path = request.path.substr(0, request.path.rfind('/'));
    if (last_segment(path) != kDemoContactId) return not_found("contact");
    protocol::memory::ContactDossierResponse dossier;
    dossier.brief = {std::string(kDemoContactId), "Jane Doe", "VP Sales", "Acme Corp", "demo", "Demo",
                     "Evaluating Voro for her 8-person AE team; decision in 3 weeks."};
    for (const auto& note : crm::kDemoRapportNotes) {
      protocol::memory::ContactDossierLiveItem item;
      item.id = "rapport-" + std::string(note.category);
      item.text = std::string(note.note);
      item.source_label = "CRM rapport note";
      dossier.live_state.rapport.push_back(std::move(item));
    }
    return ServerResponse::json(200, json::to_value(dossier));
  });
}

}  // namespace

void install_demo_service(FakeVoroService& service, const Clock& clock, std::string_view otp,
                          const DemoScheduling& scheduling, DemoMail mail) {
  install_dev_auth_routes(service, DevAccount{.role = "owner",
                                              .features = {"act_automation", "scheduling_act", "handoff_workflows"},
                                              .otp = std::string(otp)});
  const auto data = initial_data();
  demo::install_team_routes(service, clock);
  install_crm_routes(service, data);
  install_connection_routes(service, data);
  install_calendar_routes(service, data, clock);
  install_demo_call_routes(service, clock);
  const auto booked = std::make_shared<demo::BookedProposals>();
  install_inbox_routes(service, clock, booked);
  install_home_routes(service, clock);
  demo::install_assistant_routes(service, clock, scheduling, mail, booked);
  demo::install_workspace_routes(service, clock);
}

}  // namespace voro::testing
