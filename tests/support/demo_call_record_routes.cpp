// What the demo's finished calls leave behind, as the Calls, Review and Records pages read it.

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>

#include <fmt/format.h>

#include "base/random.h"
#include "base/uuid.h"
#include "base/rfc3339.h"
#include "crm/demo_crm.h"
#include "support/demo_answers.h"
#include "support/demo_call_data.h"
#include "support/demo_call_routes.h"
#include "support/demo_service.h"

namespace voro::testing::demo {
namespace {

constexpr std::string_view kJaneName = "Jane Doe";
constexpr std::string_view kAcme = "Acme Corp";

Json primary_contact(const Json& contact_id) {
  if (contact_id != kDemoContactId) return nullptr;
  return {{"id", kDemoContactId}, {"first_name", "Jane"}, {"last_name", "Doe"}, {"email", crm::kDemoContactEmail}};
}

std::string call_title(const DemoCall& call) {
  return call.title.is_string() ? call.title.get<std::string>() : "Call on " + call.platform;
}

// Findings as the extraction writes them: {"value"} items.
Json items(std::initializer_list<std::string_view> values) {
  Json list = Json::array();
  for (const auto value : values) list.push_back({{"value", value}, {"source_segment_ids", Json::array()}});
  return list;
}

Json history_item(const DemoCall& call) {
  const bool jane = call.contact_id == kDemoContactId;
  return {{"id", call.id},
          {"title", call_title(call)},
          {"contact_id", call.contact_id},
          {"contact_name", jane ? Json(kJaneName) : Json(nullptr)},
          {"started_at", call.started_at},
          {"duration_seconds", call.duration_seconds},
          {"state", call.state},
          {"summary_preview", call.summary.empty() ? Json(nullptr) : Json(call.summary.substr(0, 120))}};
}

// The extraction's findings on a call, as chips.
Json insights_json(const DemoCall& call) {
  if (call.state != "ready") return Json::array();
  return Json::array({{{"id", call.id + "-need"}, {"category", "next_step"}, {"text", kDemoCallTodo},
                       {"status", "active"}},
                      {{"id", call.id + "-pricing"}, {"category", "pricing_pressure"},
                       {"text", "Wants pricing for 8 AE seats before the budget review."}, {"status", "active"}}});
}

Json update_json(const ProposedUpdate& update, const CallData& data) {
  const auto call = data.calls.find(update.call_id);
  return {{"id", update.id},
          {"call_id", update.call_id.empty() ? Json(nullptr) : Json(update.call_id)},
          {"kind", update.kind},
          {"summary", update.summary},
          {"source", update.call_id.empty() ? "email_sync" : "call_extraction"},
          {"status", update.status},
          {"error", nullptr},
          {"linked", true},
          {"contact_name", kJaneName},
          {"company_name", kAcme},
          {"interaction_at", call == data.calls.end() ? Json(nullptr) : Json(call->second.started_at)},
          {"created_at", call == data.calls.end() ? Json(nullptr) : Json(call->second.started_at)}};
}

Json action_json(const DemoAction& action) {
  return {{"id", action.id},
          {"call_id", action.call_id.empty() ? Json(nullptr) : Json(action.call_id)},
          {"title", action.title},
          {"note", nullptr},
          {"due_at", action.due_at},
          {"priority", "normal"},
          {"assigned_to_user_id", nullptr},
          {"contact_id", kDemoContactId},
          {"tags", Json::array()},
          {"source", action.call_id.empty() ? "manual" : "call"},
          {"completed", action.completed},
          {"completed_at", action.completed ? Json(action.due_at) : Json(nullptr)}};
}

// The call whose id is the path's segment at `index` (2 in /v1/calls/{id}/..., 3 in /v1/crm/calls/{id}/...).
DemoCall* find_call(CallData& data, const ServerRequest& request, std::size_t index = 2) {
  const auto found = data.calls.find(segment_at(request.path, index));
  return found == data.calls.end() ? nullptr : &found->second;
}

void install_history(FakeVoroService& service, const std::shared_ptr<CallData>& data) {
  // Newest first; `q` looks in titles and summaries, `contact_id` keeps that contact's calls.
  service.route("GET", "/v1/calls/history", [data](const ServerRequest& request) {
    const std::string search = request.query_param("q").value_or("");
    const std::string contact = request.query_param("contact_id").value_or("");
    std::lock_guard lock(data->mutex);
    std::vector<const DemoCall*> calls;
    for (const auto& [id, call] : data->calls) {
      if (!contact.empty() && call.contact_id != contact) continue;
      if (!search.empty() && call_title(call).find(search) == std::string::npos &&
          call.summary.find(search) == std::string::npos) {
        continue;
      }
      calls.push_back(&call);
    }
    std::sort(calls.begin(), calls.end(),
              [](const DemoCall* a, const DemoCall* b) { return a->started_at > b->started_at; });
    Json items = Json::array();
    for (const DemoCall* call : calls) items.push_back(history_item(*call));
    return ok({{"items", items}, {"next_cursor", nullptr}});
  });
  service.route("GET", "/v1/calls/contacts", [](const ServerRequest&) {
    return ok(Json::array({{{"id", kDemoContactId}, {"first_name", "Jane"}, {"last_name", "Doe"},
                            {"email", crm::kDemoContactEmail}, {"title", "VP Sales"}, {"company_name", kAcme}}}));
  });
}

void install_call_pages(FakeVoroService& service, const std::shared_ptr<CallData>& data) {
  service.route("GET", "/v1/calls/*/relationships", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    const DemoCall* call = find_call(*data, request);
    if (call == nullptr) return not_found("call");
    Json record = call_json(*call);
    record["primary_contact"] = primary_contact(call->contact_id);
    return ok({{"call", record}, {"summary", summary_json(*call)}, {"participants", call->participants},
               {"insights", insights_json(*call)}});
  });
  service.route("GET", "/v1/calls/*/notes", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    const DemoCall* call = find_call(*data, request);
    if (call == nullptr) return not_found("call");
    return ok({{"markdown", call->notes_markdown}});
  });
  service.route("PUT", "/v1/calls/*/notes", [data](const ServerRequest& request) {
    const Json markdown = body_value(request, "markdown");
    if (!markdown.is_string()) return invalid("markdown is required");
    std::lock_guard lock(data->mutex);
    DemoCall* call = find_call(*data, request);
    if (call == nullptr) return not_found("call");
    call->notes_markdown = markdown.get<std::string>();
    return ok({{"markdown", call->notes_markdown}});
  });
  service.route("GET", "/v1/calls/*/insights", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    const DemoCall* call = find_call(*data, request);
    if (call == nullptr) return not_found("call");
    return ok({{"insights", insights_json(*call)}});
  });
  // The page keeps its own copy of the insight; the answer echoes the change on the insight named.
  service.route("PATCH", "/v1/calls/*/insights/*", [](const ServerRequest& request) {
    Json insight = body_of(request);
    if (!insight.is_object()) return invalid("a JSON object is expected");
    insight["id"] = segment_at(request.path, 4);
    return ok({{"insight", insight}});
  });
  service.route("POST", "/v1/calls/*/speakers", [](const ServerRequest& request) {
    const Json index = body_value(request, "speaker_index");
    if (!index.is_number_integer()) return invalid("speaker_index is required");
    return ok({{"speaker_index", index}, {"participant_id", body_value(request, "participant_id")}});
  });
  service.route("GET", "/v1/crm/calls/*/segments", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    const DemoCall* call = find_call(*data, request, 3);
    if (call == nullptr) return not_found("call");
    return ok(spoken_lines(call->id));
  });
}

// The CRM's own call log: the demo keeps no entries of it, and says so with an id and success.
void install_call_log(FakeVoroService& service, const std::shared_ptr<CallData>& data) {
  service.route("POST", "/v1/crm/calls", [](const ServerRequest&) {
    return ServerResponse::json(201, {{"id", new_uuid_v4()}});
  });
  for (const char* action : {"end", "link", "dismiss-link", "provisional-contact"}) {
    service.route("POST", std::string("/v1/crm/calls/*/") + action, [action](const ServerRequest& request) {
      return ok({{"id", segment_at(request.path, 3)},
                 {"status", action},
                 {"contact_id", body_value(request, "contact_id")}});
    });
  }
  service.route("POST", "/v1/crm/integration/call-note", [](const ServerRequest& request) {
    if (!body_value(request, "contact_id").is_string()) return invalid("contact_id is required");
    return ok({{"ok", true}});
  });
  service.route("GET", "/v1/crm/call-notes", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    Json notes = Json::array();
    for (const auto& [id, call] : data->calls) {
      if (call.notes_markdown.empty()) continue;
      notes.push_back({{"id", id + "-note"}, {"note", call.notes_markdown}, {"call_id", id},
                       {"call_title", call_title(call)}, {"contact_name", kJaneName},
                       {"call_started_at", call.started_at}});
    }
    return ok(notes);
  });
}

ProposedUpdate* find_update(CallData& data, std::string_view id) {
  const auto found = std::find_if(data.updates.begin(), data.updates.end(),
                                  [&](const ProposedUpdate& update) { return update.id == id; });
  return found == data.updates.end() ? nullptr : &*found;
}

void install_review(FakeVoroService& service, const std::shared_ptr<CallData>& data) {
  // `call_id` and `status` ("all" for every status) filter the way the pages ask.
  service.route("GET", "/v1/review/updates", [data](const ServerRequest& request) {
    const auto call_id = request.query_param("call_id").value_or("");
    const auto status = request.query_param("status").value_or("");
    Json list = Json::array();
    std::lock_guard lock(data->mutex);
    for (const auto& update : data->updates) {
      if (!call_id.empty() && update.call_id != call_id) continue;
      if (!status.empty() && status != "all" && update.status != status) continue;
      list.push_back(update_json(update, *data));
    }
    return ok(list);
  });
  service.route("GET", "/v1/review/queue", [data](const ServerRequest&) {
    Json updates = Json::array();
    std::lock_guard lock(data->mutex);
    for (const auto& update : data->updates) {
      if (update.status == "proposed") updates.push_back(update_json(update, *data));
    }
    return ok({{"updates", updates}, {"unlinked_calls", Json::array()}});
  });
  service.route("PATCH", "/v1/review/updates/*", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    ProposedUpdate* update = find_update(*data, segment_at(request.path, 3));
    if (update == nullptr) return not_found("review update");
    return ok(update_json(*update, *data));
  });
  for (const char* verb : {"apply", "dismiss"}) {
    const std::string status = std::string(verb) == "apply" ? "applied" : "dismissed";
    service.route("POST", std::string("/v1/review/updates/*/") + verb, [data, status](const ServerRequest& request) {
      std::lock_guard lock(data->mutex);
      ProposedUpdate* update = find_update(*data, segment_at(request.path, 3));
      if (update == nullptr) return not_found("review update");
      update->status = status;
      return ok({{"id", update->id}, {"status", status}, {"applied_ref", nullptr}});
    });
  }
  service.route("POST", "/v1/review/updates/apply", [data](const ServerRequest& request) {
    const Json ids = body_value(request, "ids");
    if (!ids.is_array()) return invalid("ids is required");
    Json results = Json::array();
    int applied = 0;
    std::lock_guard lock(data->mutex);
    for (const auto& id : ids) {
      ProposedUpdate* update = id.is_string() ? find_update(*data, id.get<std::string>()) : nullptr;
      if (update != nullptr) update->status = "applied";
      applied += update != nullptr ? 1 : 0;
      results.push_back({{"id", id}, {"status", update ? "applied" : "failed"},
                         {"error", update ? Json(nullptr) : Json("review update not found")}});
    }
    return ok({{"results", results}, {"applied", applied}, {"failed", static_cast<int>(ids.size()) - applied}});
  });
  // The drafted e-mails the Records page hands over: each becomes a proposal for its contact, none is sent.
  service.route("POST", "/v1/review/email-drafts", [](const ServerRequest& request) {
    const Json drafts = body_value(request, "drafts");
    if (!drafts.is_array()) return invalid("drafts is required");
    Json proposals = Json::array();
    for (const auto& draft : drafts) {
      if (!draft.is_object()) continue;
      proposals.push_back({{"id", new_uuid_v4()}, {"contact_id", draft.value("contact_id", Json(nullptr))},
                           {"status", "proposed"}});
    }
    return ok({{"request_id", body_value(request, "request_id")}, {"proposals", proposals}});
  });
}

void install_actions(FakeVoroService& service, const std::shared_ptr<CallData>& data) {
  service.route("GET", "/v1/crm/actions", [data](const ServerRequest& request) {
    const auto call_id = request.query_param("call_id").value_or("");
    Json list = Json::array();
    std::lock_guard lock(data->mutex);
    for (const auto& action : data->actions) {
      if (call_id.empty() || action.call_id == call_id) list.push_back(action_json(action));
    }
    return ok(list);
  });
  service.route("POST", "/v1/crm/actions", [data](const ServerRequest& request) {
    const Json title = body_value(request, "title");
    if (!title.is_string() || title.get<std::string>().empty()) return invalid("title is required");
    const Json due = body_value(request, "due_at");
    const Json call = body_value(request, "call_id");
    DemoAction action{new_uuid_v4(), call.is_string() ? call.get<std::string>() : "", title.get<std::string>(),
                      due.is_string() ? due.get<std::string>() : ""};
    std::lock_guard lock(data->mutex);
    data->actions.push_back(action);
    return ServerResponse::json(201, action_json(action));
  });
  const auto change = [data](const ServerRequest& request, std::optional<bool> completed) {
    std::lock_guard lock(data->mutex);
    for (auto& action : data->actions) {
      if (action.id != segment_at(request.path, 3)) continue;
      if (completed) action.completed = *completed;
      if (const Json title = body_value(request, "title"); title.is_string()) action.title = title.get<std::string>();
      return ok(action_json(action));
    }
    return not_found("action");
  };
  service.route("PATCH", "/v1/crm/actions/*", [change](const ServerRequest& request) {
    const Json completed = body_value(request, "completed");
    return change(request, completed.is_boolean() ? std::optional(completed.get<bool>()) : std::nullopt);
  });
  service.route("POST", "/v1/crm/actions/*/complete",
                [change](const ServerRequest& request) { return change(request, true); });
}

}  // namespace

Json call_json(const DemoCall& call) {
  return {{"id", call.id},
          {"state", call.state},
          {"title", call.title},
          {"platform", call.platform},
          {"contact_id", call.contact_id},
          {"primary_contact", primary_contact(call.contact_id)},
          {"started_at", call.started_at},
          {"duration_seconds", call.duration_seconds},
          {"failure_reason", call.failure_reason},
          {"customer_capture_degraded_at", nullptr}};
}

std::string call_item_id(std::string_view call_id, std::uint32_t number) {
  auto id = parse_uuid(call_id);
  if (!id) return fmt::format("{}-s{}", call_id, number);
  for (std::size_t byte = 0; byte < 4; ++byte) (*id)[byte] = static_cast<std::uint8_t>(number >> (8 * (3 - byte)));
  return uuid_text(*id);
}

Json spoken_lines(std::string_view call_id) {
  const auto line_id = [call_id](std::uint32_t line) { return call_item_id(call_id, line); };
  return Json::array({{{"id", line_id(1)}, {"speaker", "rep"}, {"speaker_index", nullptr}, {"text", kDemoRepLine},
                       {"started_at_ms", 0}, {"is_final", true}},
                      {{"id", line_id(2)}, {"speaker", "customer"}, {"speaker_index", 0},
                       {"text", kDemoCustomerLine}, {"started_at_ms", 2400}, {"is_final", true}}});
}

Json summary_json(const DemoCall& call) {
  if (call.state != "ready") return nullptr;
  Json payload = {{"call_summary", call.summary},
                  {"customer_name", kJaneName},
                  {"company_name", kAcme},
                  {"next_steps", items({kDemoCallTodo})},
                  {"commitments", Json::array()}};
  payload.update(call.findings);
  return {{"payload", payload}};
}

void seed_past_call(CallData& data, const Clock& clock) {
  DemoCall call;
  call.id = kDemoPastCallId;
  call.title = "Acme Corp — discovery with Jane Doe";
  call.contact_id = kDemoContactId;
  call.platform = "meet";
  call.state = "ready";
  call.started_at = format_rfc3339_utc(clock.wall_now() - std::chrono::hours(48));
  call.duration_seconds = 1560;
  call.summary = "Jane Doe walked through Acme Corp's AE team of 8 and asked for pricing before her budget review.";
  call.findings = {{"objectives", items({"Roll Voro out to the AE team"})},
                   {"decisions", Json::array({"Start with a pilot"})},
                   {"objections", items({"Budget review first"})},
                   {"pain_points", items({"Notes lost between calls"})}};
  call.notes_markdown = "- Jane asked about single sign-on\n- Budget review in three weeks\n- Wants a pilot first";
  call.participants = Json::array({{{"id", "participant-rep"}, {"display_name", "You"}, {"email", kDemoUserEmail},
                                    {"is_rep", true}, {"contact_id", nullptr}},
                                   {{"id", "participant-jane"}, {"display_name", kJaneName},
                                    {"email", crm::kDemoContactEmail}, {"is_rep", false},
                                    {"contact_id", kDemoContactId}}});
  data.updates.push_back({"demo-update-title", call.id, "contact_field", "Jane Doe's title is VP Sales"});
  data.updates.push_back({"demo-update-task", call.id, "task", "Send Jane the single sign-on overview"});
  data.updates.push_back({"demo-update-note", "", "note", "Jane confirmed her budget review is in three weeks"});
  data.actions.push_back({"demo-action-pricing", call.id, "Send Jane the 8-seat pricing",
                          format_rfc3339_utc(clock.wall_now() + std::chrono::hours(24))});
  data.calls[call.id] = std::move(call);
}

void install_call_record_routes(FakeVoroService& service, const std::shared_ptr<CallData>& data) {
  install_history(service, data);
  install_call_pages(service, data);
  install_call_log(service, data);
  install_review(service, data);
  install_actions(service, data);
}

}  // namespace voro::testing::demo
