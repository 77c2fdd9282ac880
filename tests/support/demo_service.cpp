#include "support/demo_service.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/random.h"
#include "crm/demo_crm.h"
#include "support/dev_auth_routes.h"
#include "support/test_jwt.h"

namespace voro::testing {
namespace {

using Json = nlohmann::json;
using net::ServerRequest;
using net::ServerResponse;

// Everything the demo creates, renames or lists.
struct DemoData {
  std::mutex mutex;
  std::string team_name{kDemoTeamName};
  std::vector<Json> companies;
  std::vector<Json> contacts;
  std::vector<Json> rapport;
};

std::shared_ptr<DemoData> initial_data() {
  auto data = std::make_shared<DemoData>();
  Json company = crm::demo_company_body();
  company["id"] = kDemoCompanyId;
  data->companies.push_back(std::move(company));
  Json contact = crm::demo_contact_body(kDemoCompanyId);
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

Json body_of(const ServerRequest& request) { return Json::parse(request.body, nullptr, false); }

ServerResponse not_found(std::string_view what) {
  return ServerResponse::json(404, {{"error", std::string(what) + " not found"}, {"code", "not_found"}});
}

ServerResponse invalid(std::string_view why) {
  return ServerResponse::json(422, {{"error", std::string(why)}, {"code", "invalid_request"}});
}

std::string last_segment(std::string_view path) { return std::string(path.substr(path.rfind('/') + 1)); }

Json team_summary(const DemoData& data) {
  return {{"id", kTestTeamId}, {"name", data.team_name}, {"agent_id", kTestAgentId}, {"role", "owner"},
          {"is_active", true}};
}

// A created record: the request's object with a new id (and the company's name for a contact).
ServerResponse create(DemoData& data, std::vector<Json>& into, const ServerRequest& request,
                      std::string_view required_key) {
  Json record = body_of(request);
  if (!record.is_object()) return invalid("a JSON object is expected");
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

void install_team_routes(FakeVoroService& service, const std::shared_ptr<DemoData>& data) {
  service.route("GET", "/v1/teams", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ServerResponse::json(200, {{"teams", Json::array({team_summary(*data)})}});
  });
  service.route("PATCH", "/v1/team", [data](const ServerRequest& request) {
    const Json body = body_of(request);
    const auto name = body.is_object() ? body.find("name") : body.end();
    if (name == body.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
      return invalid("a team name is required");
    }
    std::lock_guard lock(data->mutex);
    data->team_name = *name;
    return ServerResponse::json(200, {{"team", team_summary(*data)}});
  });
  service.route("GET", "/v1/team/members", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    const Json members = Json::array({
        {{"user_id", kTestUserId}, {"name", "Demo User"}, {"email", "me@demo.example"}, {"role", "owner"},
         {"sales_role", "ae"}, {"is_self", true}},
        {{"user_id", kDemoTeammateId}, {"name", "Sam Rivera"}, {"email", "sam@demo.example"}, {"role", "rep"},
         {"sales_role", "sdr"}, {"is_self", false}},
    });
    return ServerResponse::json(200, {{"team_name", data->team_name}, {"members", members}});
  });
}

void install_crm_routes(FakeVoroService& service, const std::shared_ptr<DemoData>& data) {
  service.route("GET", "/v1/crm/contacts", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ServerResponse::json(200, Json(data->contacts));
  });
  service.route("POST", "/v1/crm/contacts", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    return create(*data, data->contacts, request, "first_name");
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
    return create(*data, data->companies, request, "name");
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
}

}  // namespace

void install_demo_service(FakeVoroService& service) {
  install_dev_auth_routes(service,
                          DevAccount{.role = "owner", .features = {"act_automation", "scheduling_act", "handoff_workflows"}});
  const auto data = initial_data();
  install_team_routes(service, data);
  install_crm_routes(service, data);
}

}  // namespace voro::testing
