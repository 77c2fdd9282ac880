// The CRM steps of planned actions against the local Voro service: each action's request and result text, the
// first missing or invalid parameter, and a plan run by the act planner's executor through the installed runner.

#include <gtest/gtest.h>

#include "act/crm_step_runner.h"
#include "act/remote_execution.h"
#include "client/voro_client.h"
#include "crm/crm_service_fixture.h"
#include "crm/crm_steps.h"

namespace voro::crm {
namespace {

using Json = nlohmann::json;
using net::ServerRequest;
using net::ServerResponse;

constexpr std::string_view kId = "6f9619ff-8b86-4011-b42d-00c04fc964ff";
const std::string kPadded = " " + std::string(kId);

class CrmStepsTest : public CrmServiceTest {
 protected:
  void SetUp() override {
    CrmServiceTest::SetUp();
    for (const char* method : {"POST", "PATCH"}) {
      for (const char* pattern : {"/v1/crm/contacts", "/v1/crm/contacts/*", "/v1/crm/companies/*", "/v1/crm/deals",
                                  "/v1/crm/deals/*", "/v1/crm/next-actions", "/v1/crm/next-actions/*",
                                  "/v1/crm/rapport-notes"}) {
        service.route(method, pattern, [](const ServerRequest&) { return ServerResponse::json(200, {{"id", "x"}}); });
      }
    }
  }
  // The result or error text of one step, run with its own token.
  std::string step(std::string action, Json params) {
    auto done = runtime.block_on([&] {
      return execute_crm_step_with_token(runtime, std::move(action), std::move(params), "step-token");
    });
    return done ? *done : "error: " + done.error();
  }
  std::string sent() const {
    const auto request = service.requests().back();
    return request.method + " " + request.target + " " + request.body;
  }
};

TEST_F(CrmStepsTest, EachActionSendsOneRequestAndAnswersItsText) {
  const std::string id(kId);
  struct Case {
    std::string action;
    Json params;
    std::string result;
    std::string request;  // method, target and body
  };
  const Case cases[] = {
      {"crm_create_contact", {{"first_name", ""}, {"last_name", 7}, {"phone", nullptr}, {"call_mode", "sdr"}},
       "Contact created", R"(POST /v1/crm/contacts {"first_name":"","last_name":7})"},
      {"crm_update_contact", {{"contact_id", kPadded}, {"set", Json::object()}}, "CRM contact updated",
       "PATCH /v1/crm/contacts/%20" + id + " {}"},
      {"crm_update_company", {{"company_id", id}, {"set", {{"domain", "acme.io"}}}}, "Company updated",
       "PATCH /v1/crm/companies/" + id + R"( {"domain":"acme.io"})"},
      {"crm_create_deal", {{"name", "Expansion"}, {"value_cents", 1250.5}, {"currency", nullptr}}, "Deal created",
       R"(POST /v1/crm/deals {"name":"Expansion","value_cents":1250.5})"},
      {"crm_update_deal_stage", {{"deal_id", id}, {"stage", "Negotiation "}}, "Deal stage → Negotiation ",
       "PATCH /v1/crm/deals/" + id + R"( {"stage":"Negotiation "})"},
      {"crm_create_task", {{"contact_id", kPadded}, {"description", "Call back"}, {"due_at", {{"day", 2}}}},
       "Task created",
       R"(POST /v1/crm/next-actions {"contact_id":")" + kPadded + R"(","description":"Call back","due_at":{"day":2}})"},
      {"crm_complete_task", {{"task_id", id}}, "Task marked complete",
       "PATCH /v1/crm/next-actions/" + id + R"( {"completed":true})"},
      {"crm_add_note", {{"contact_id", id}, {"note", "Likes golf"}, {"category", 3}}, "Note added",
       R"(POST /v1/crm/rapport-notes {"category":"general","contact_id":")" + id + R"(","note":"Likes golf"})"},
      {"crm_add_note", {{"contact_id", id}, {"note", ""}, {"category", "personal"}}, "Note added",
       R"(POST /v1/crm/rapport-notes {"category":"personal","contact_id":")" + id + R"(","note":""})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(step(c.action, c.params), c.result) << c.action;
    EXPECT_EQ(sent(), c.request) << c.action;
    EXPECT_EQ(service.requests().back().header("authorization"), "Bearer step-token");
  }
  service.script_json("POST", "/v1/crm/rapport-notes", 422, {{"error", "note too long"}});
  EXPECT_EQ(step("crm_add_note", {{"contact_id", id}, {"note", "x"}}), R"(error: {"error":"note too long"})");
}

TEST_F(CrmStepsTest, TheFirstMissingOrInvalidParameterEndsTheStepWithoutARequest) {
  const std::string id(kId);
  struct Case {
    std::string action;
    Json params;
    std::string error;
  };
  const Case cases[] = {
      {"CRM_ADD_NOTE", {{"contact_id", id}, {"note", "x"}}, "unsupported crm action: CRM_ADD_NOTE"},
      {"crm_delete_contact", {{"contact_id", id}}, "unsupported crm action: crm_delete_contact"},
      {"crm_create_contact", {{"first_name", nullptr}}, "crm_create_contact missing first_name"},
      {"crm_create_contact", Json(nullptr), "crm_create_contact missing first_name"},
      {"crm_update_contact", Json::array({id}), "crm step missing contact_id"},
      {"crm_update_contact", {{"contact_id", "k-1"}},
       "Invalid CRM contact — reopen CRM or retry so Voro picks the right contact."},
      {"crm_update_contact", {{"contact_id", id}, {"set", "stage=won"}}, "crm step missing fields to set"},
      {"crm_update_company", {{"company_id", 5}}, "crm_update_company missing company_id"},
      {"crm_update_company", {{"company_id", "acme"}, {"set", "x"}}, "Invalid company_id for crm_update_company"},
      {"crm_update_company", {{"company_id", id}, {"set", nullptr}}, "crm_update_company missing set"},
      {"crm_create_deal", Json("Expansion"), "crm_create_deal missing name"},
      {"crm_update_deal_stage", {{"stage", "won"}}, "crm_update_deal_stage missing deal_id"},
      {"crm_update_deal_stage", {{"deal_id", id + "x"}}, "Invalid deal_id for crm_update_deal_stage"},
      {"crm_update_deal_stage", {{"deal_id", id}, {"stage", 2}}, "crm_update_deal_stage missing stage"},
      {"crm_create_task", {{"description", "x"}}, "crm_create_task missing contact_id"},
      {"crm_create_task", {{"contact_id", ""}}, "Invalid contact_id for crm_create_task"},
      {"crm_create_task", {{"contact_id", id}}, "crm_create_task missing description"},
      {"crm_complete_task", Json::object(), "crm_complete_task missing task_id"},
      {"crm_complete_task", {{"task_id", "t-1"}}, "Invalid task_id for crm_complete_task"},
      {"crm_add_note", {{"note", "x"}}, "crm_add_note missing contact_id"},
      {"crm_add_note", {{"contact_id", "  "}, {"note", "x"}}, "Invalid contact_id for crm_add_note"},
      {"crm_add_note", {{"contact_id", id}, {"note", nullptr}}, "crm_add_note missing note"},
  };
  for (const auto& c : cases) EXPECT_EQ(step(c.action, c.params), "error: " + c.error) << c.action << c.params;
  EXPECT_TRUE(service.requests().empty());
}

// The act planner's executor finds the runner the CRM commands installed and reports the step's text.
TEST_F(CrmStepsTest, PlanExecutionRunsANoteStepThroughTheInstalledRunner) {
  const auto runner = probe.app.states.get<act::CrmStepRunner>();
  ASSERT_TRUE(runner);
  protocol::ActionPlan plan;
  plan.steps.push_back({"crm_add_note", {{"contact_id", std::string(kId)}, {"note", "Prefers mornings"}}, "Add note"});
  auto client = client::VoroClient::with_session(runtime, client::VoroClientConfig{service.base_url()},
                                                 client::SessionStore(token, std::nullopt));
  const auto ran = runtime.block_on([&] {
    return act::execute_remote_plan_with_progress({client, runner.get(), 0}, plan);
  });
  ASSERT_TRUE(ran) << ran.error().text;
  EXPECT_EQ(*ran, "Note added");
  const auto notes = service.requests_to("POST", "/v1/crm/rapport-notes");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(Json::parse(notes[0].body),
            (Json{{"contact_id", std::string(kId)}, {"category", "general"}, {"note", "Prefers mornings"}}));
  EXPECT_EQ(notes[0].header("authorization"), "Bearer " + token);
}

}  // namespace
}  // namespace voro::crm
