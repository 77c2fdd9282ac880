// The workspace's own records in the demo: deals on the pipeline, custom fields, the CRM mirror's status, heat,
// promises and mentions, the playbook, dictation's settings and media, and the pre-call nudge. Changes are kept
// in memory until the service stops.

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/rfc3339.h"
#include "support/demo_answers.h"
#include "support/demo_routes.h"
#include "support/demo_service.h"
#include "support/test_jwt.h"

namespace voro::testing::demo {
namespace {

struct WorkspaceData {
  std::mutex mutex;
  std::vector<Json> deals;
  Json pipeline;
  std::vector<Json> attributes;
  Json vocabulary = Json::array({"Acme Corp", "Voro"});
  Json preferences = {{"self_correction", true}, {"remove_fillers", true}, {"app_formatting", true},
                      {"selected_text_editing", true}, {"language", "auto"}, {"style_note", ""}};
  Json snippets = Json::array();
  Json favorites = Json::array();
  Json battlecards;
  Json signals = {{"enabled", true}, {"attention_mode", "quiet"}, {"competitors", Json::array()}};
};

Json deal(std::string id, std::string name, Json company, std::string stage, std::int64_t cents,
          std::string next_step, const std::string& at) {
  return {{"id", std::move(id)},   {"name", std::move(name)},    {"company_id", std::move(company)},
          {"stage", std::move(stage)}, {"value_cents", cents},   {"currency", "USD"},
          {"owner_user_id", kTestUserId}, {"expected_close_date", nullptr}, {"probability", nullptr},
          {"priority", "normal"},  {"source_key", "manual"},     {"next_step", std::move(next_step)},
          {"participants", Json::array({{{"side", "team"}, {"user_id", kTestUserId}}})},
          {"updated_at", at},      {"last_activity_at", at}};
}

Json stage(const char* key, const char* label, int position, Json probability) {
  return {{"key", key}, {"label", label}, {"position", position}, {"probability", std::move(probability)},
          {"automation_allowed", position < 2}};
}

std::shared_ptr<WorkspaceData> initial_workspace(const Clock& clock) {
  auto data = std::make_shared<WorkspaceData>();
  const std::string at = format_rfc3339_utc(clock.wall_now() - std::chrono::hours(48));
  data->deals = {deal("demo-deal-acme", "Acme Corp — AE team", kDemoCompanyId, "demo", 4800000,
                      "Send the 8-seat pricing", at),
                 deal("demo-deal-globex", "Globex pilot", nullptr, "qualified", 1200000, "Book the demo", at)};
  data->pipeline = {{"name", "Deals"},
                    {"stages", Json::array({stage("lead", "New", 0, nullptr), stage("qualified", "Qualified", 1, 20),
                                            stage("demo", "Demo", 2, 40), stage("proposal", "Proposal", 3, 60),
                                            stage("closed_won", "Won", 4, 100), stage("closed_lost", "Lost", 5, 0)})},
                    {"timezone", "UTC"}};
  data->attributes = {{{"id", "demo-attr-seats"}, {"object_key", "deal"}, {"name", "Seats"},
                       {"description", "Licensed seats"}, {"data_type", "number"}, {"is_required", false},
                       {"currency_code", nullptr}, {"options", Json::array()}, {"position", 1}}};
  data->battlecards = Json::array({{{"id", "def-budget"}, {"source", "default"}, {"active", true},
                                    {"trigger_class", "pricing"}, {"title", "Budget pushback"},
                                    {"signal_move", "cost_of_inaction"}, {"guidance", nullptr},
                                    {"trigger_phrases", Json::array({"too expensive"})}}});
  return data;
}

void install_deals(FakeVoroService& service, const std::shared_ptr<WorkspaceData>& data, const Clock& clock) {
  service.route("GET", "/v1/crm/deals", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok(Json(data->deals));
  });
  service.route("POST", "/v1/crm/deals", [data, &clock](const ServerRequest& request) {
    const Json body = body_of(request);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) return invalid("name is required");
    Json created = deal(new_uuid_v4(), body["name"], nullptr, body.value("stage", "lead"), 0, "",
                        format_rfc3339_utc(clock.wall_now()));
    created.update(body);
    std::lock_guard lock(data->mutex);
    data->deals.push_back(created);
    return ServerResponse::json(201, created);
  });
  service.route("PATCH", "/v1/crm/deals/*", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    return patch_record(data->deals, request, "deal", 3);
  });
  service.route("DELETE", "/v1/crm/deals/*", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    return delete_record(data->deals, request, "deal", 3);
  });
  service.route("GET", "/v1/crm/pipeline-config", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok(data->pipeline);
  });
  service.route("PUT", "/v1/crm/pipeline-config", [data](const ServerRequest& request) {
    const Json body = body_of(request);
    if (!body.is_object() || !body.contains("stages") || !body["stages"].is_array()) {
      return invalid("stages are required");
    }
    std::lock_guard lock(data->mutex);
    data->pipeline.update(body);
    return ok(data->pipeline);
  });
}

void install_custom_fields(FakeVoroService& service, const std::shared_ptr<WorkspaceData>& data) {
  service.route("GET", "/v1/crm/schema", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok({{"attributes", data->attributes}});
  });
  service.route("PUT", "/v1/crm/schema/attributes", [data](const ServerRequest& request) {
    Json attribute = body_of(request);
    if (!attribute.is_object() || !attribute.contains("name")) return invalid("name is required");
    std::lock_guard lock(data->mutex);
    if (!attribute.contains("id") || !attribute["id"].is_string()) {
      attribute["id"] = new_uuid_v4();
      attribute["position"] = data->attributes.size() + 1;
      data->attributes.push_back(attribute);
      return ok(attribute);
    }
    return patch_record(data->attributes, request, "attribute", 4);
  });
  service.route("DELETE", "/v1/crm/schema/attributes/*", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    return delete_record(data->attributes, request, "attribute", 4);
  });
  // Values are not kept: a record reads as having none, a save answers with what was sent.
  service.route("GET", "/v1/crm/records/*/*/values", [](const ServerRequest&) {
    return ok({{"values", Json::array()}});
  });
  service.route("PUT", "/v1/crm/records/values", [](const ServerRequest& request) {
    return ok({{"values", body_value(request, "values", Json::array())}});
  });
}

// The team's CRM is Voro itself: no outside mirror has run.
void install_mirror_and_insights(FakeVoroService& service) {
  const auto mirror = [](const ServerRequest&) {
    return ok({{"latest_run", nullptr}, {"last_successful_sync_at", nullptr}, {"last_error_code", nullptr},
               {"record_counts", {{"companies", 0}, {"contacts", 0}}}});
  };
  service.route("GET", "/v1/crm/hubspot/status", mirror);
  service.route("POST", "/v1/crm/hubspot/sync", mirror);
  service.route("GET", "/v1/insights/heat", [](const ServerRequest&) {
    return ok({{"contacts", Json::array({{{"contact_id", kDemoContactId}, {"contact_name", "Jane Doe"},
                                          {"company_name", "Acme Corp"}, {"heat", 78},
                                          {"heat_reason", "Asked for pricing before her budget review"},
                                          {"on_todays_schedule", true}, {"has_pending_draft", false}}})}});
  });
  service.route("GET", "/v1/promises", [](const ServerRequest&) { return ok(Json::array()); });
  service.route("POST", "/v1/promises/*/kept", [](const ServerRequest& request) {
    return ok({{"id", segment_at(request.path, 2)}, {"status", "kept"}});
  });
  service.route("GET", "/v1/records/mentions", [](const ServerRequest&) { return ok({{"mentions", Json::array()}}); });
  service.route("POST", "/v1/records/notes/*/seen", [](const ServerRequest&) { return ok({{"ok", true}}); });
  // Five minutes before the meeting with Jane Doe, what the memory knows to open with.
  service.route("GET", "/v1/precall/nudge", [](const ServerRequest& request) {
    if (request.query_param("event_id") != kDemoMeetingId) return ok({{"contact_name", nullptr}, {"nudge", nullptr}});
    return ok({{"contact_name", "Jane Doe"}, {"nudge", {{"line", "Ask how the half-marathon training is going."}}}});
  });
}

void install_playbook(FakeVoroService& service, const std::shared_ptr<WorkspaceData>& data) {
  service.route("GET", "/v1/team/battlecards", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok({{"battlecards", data->battlecards}});
  });
  service.route("PATCH", "/v1/team/battlecards", [data](const ServerRequest& request) {
    const Json cards = body_value(request, "battlecards");
    if (!cards.is_array()) return invalid("battlecards are required");
    std::lock_guard lock(data->mutex);
    for (const auto& card : cards) {
      if (card.is_object() && !card.contains("id")) data->battlecards.push_back(card);
    }
    return ok({{"battlecards", data->battlecards}});
  });
  service.route("PATCH", "/v1/team/battlecards/defaults", [data](const ServerRequest& request) {
    const Json defaults = body_value(request, "defaults");
    if (!defaults.is_array()) return invalid("defaults are required");
    std::lock_guard lock(data->mutex);
    for (const auto& change : defaults) {
      for (auto& card : data->battlecards) {
        if (!change.is_object() || card.at("id") != change.value("id", Json())) continue;
        card["active"] = change.value("active", true);
      }
    }
    return ok({{"battlecards", data->battlecards}});
  });
  service.route("GET", "/v1/team/signal-policy", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok({{"signals", data->signals}});
  });
  service.route("PATCH", "/v1/team/signal-policy", [data](const ServerRequest& request) {
    const Json signals = body_value(request, "signals");
    if (!signals.is_object()) return invalid("signals are required");
    std::lock_guard lock(data->mutex);
    data->signals.update(signals);
    return ok({{"signals", data->signals}});
  });
}

// Dictation's settings, snippets and media favourites; the media search finds nothing outside the machine.
void install_dictation_settings(FakeVoroService& service, const std::shared_ptr<WorkspaceData>& data) {
  service.route("GET", "/v1/dictation/vocabulary", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok({{"terms", data->vocabulary}});
  });
  service.route("PUT", "/v1/dictation/vocabulary", [data](const ServerRequest& request) {
    const Json terms = body_value(request, "terms");
    if (!terms.is_array()) return invalid("terms are required");
    std::lock_guard lock(data->mutex);
    data->vocabulary = terms;
    return ok({{"terms", data->vocabulary}});
  });
  service.route("GET", "/v1/dictation/preferences", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok(data->preferences);
  });
  service.route("PUT", "/v1/dictation/preferences", [data](const ServerRequest& request) {
    const Json body = body_of(request);
    if (!body.is_object()) return invalid("a JSON object is expected");
    std::lock_guard lock(data->mutex);
    data->preferences.update(body);
    return ok(data->preferences);
  });
  service.route("POST", "/v1/dictation/style/learn", [](const ServerRequest& request) {
    if (!body_value(request, "sample").is_string()) return invalid("sample is required");
    return ok({{"style_note", "Short sentences, friendly, no exclamation marks."}});
  });
  service.route("GET", "/v1/dictation/snippets", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok({{"snippets", data->snippets}});
  });
  service.route("PUT", "/v1/dictation/snippets", [data](const ServerRequest& request) {
    const Json snippets = body_value(request, "snippets");
    if (!snippets.is_array()) return invalid("snippets are required");
    std::lock_guard lock(data->mutex);
    data->snippets = snippets;
    for (auto& snippet : data->snippets) {
      if (snippet.is_object() && !snippet.contains("id")) snippet["id"] = new_uuid_v4();
    }
    return ok({{"snippets", data->snippets}});
  });
  service.route("DELETE", "/v1/dictation/snippets/*", [data](const ServerRequest& request) {
    const std::string id = segment_at(request.path, 3);
    std::lock_guard lock(data->mutex);
    data->snippets.erase(std::remove_if(data->snippets.begin(), data->snippets.end(),
                                        [&](const Json& snippet) { return snippet.value("id", Json()) == id; }),
                         data->snippets.end());
    return ok({{"snippets", data->snippets}});
  });
  service.route("POST", "/v1/dictation/media/search", [](const ServerRequest& request) {
    return ok({{"results", Json::array()}, {"kind", body_value(request, "kind", "gif")}});
  });
  service.route("GET", "/v1/dictation/media/favorites", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok({{"favorites", data->favorites}});
  });
  service.route("PUT", "/v1/dictation/media/favorites", [data](const ServerRequest& request) {
    Json favorite = body_of(request);
    if (!favorite.is_object()) return invalid("a JSON object is expected");
    favorite["favorite_id"] = new_uuid_v4();
    std::lock_guard lock(data->mutex);
    data->favorites.push_back(favorite);
    return ok(favorite);
  });
  service.route("DELETE", "/v1/dictation/media/favorites/*", [data](const ServerRequest& request) {
    const std::string id = segment_at(request.path, 4);
    std::lock_guard lock(data->mutex);
    data->favorites.erase(std::remove_if(data->favorites.begin(), data->favorites.end(),
                                         [&](const Json& known) { return known.value("favorite_id", Json()) == id; }),
                          data->favorites.end());
    return ok({{"deleted", true}});
  });
}

}  // namespace

void install_workspace_routes(FakeVoroService& service, const Clock& clock) {
  const auto data = initial_workspace(clock);
  install_deals(service, data, clock);
  install_custom_fields(service, data);
  install_mirror_and_insights(service);
  install_playbook(service, data);
  install_dictation_settings(service, data);
}

}  // namespace voro::testing::demo
