#include "team/handoffs.h"
#include "team/team_policies.h"

#include <gtest/gtest.h>

#include "feature_flags/feature_flags.h"
#include "net/runtime.h"
#include "protocol/json/record.h"
#include "session/session_fixture.h"
#include "support/contract_case.h"

namespace voro::team {
namespace {

using namespace std::chrono_literals;

class HandoffsTest : public client::SessionServiceTest {
 protected:
  template <class T>
  std::string run(TeamAnswer<T> task) {
    auto answer = runtime.block_on([&]() mutable { return std::move(task); });
    return answer ? protocol::json::to_text(answer.value()) : "error: " + answer.error();
  }
  void sign_in() {
    const std::string token = account_token(system_clock(), 3600s);
    client::remember_session_token(token);
    store(client::kSessionJwtAccount, token);
  }
  static nlohmann::json summary() {
    return {{"id", "h"},         {"team_id", "t"},       {"agent_id", "a"},       {"contact_id", "c"},
            {"from_user_id", "f"}, {"to_user_id", "u"}, {"type", "sdr_to_ae"},    {"status", "pending"},
            {"trigger", "manual"}, {"brief", protocol::json::to_value(protocol::handoff::HandoffBrief{})}, {"created_at", "then"}, {"updated_at", "now"},
            {"extra", true}};
  }

  net::Runtime runtime;
};

TEST_F(HandoffsTest, WithTheFlagOffListsAreEmptyAndActionsRefusedWithoutASession) {
  const std::string gate = "error: " + services::feature_gate_text(services::kHandoffWorkflowsFlag);
  EXPECT_EQ(run(list_handoffs_inbox(runtime)), R"({"handoffs":[]})");
  EXPECT_EQ(run(list_handoffs_team(runtime)), R"({"handoffs":[]})");
  EXPECT_EQ(run(create_handoff(runtime, "c", std::nullopt, std::nullopt, std::nullopt)), gate);
  EXPECT_EQ(run(accept_handoff(runtime, "h")), gate);
  EXPECT_EQ(run(decline_handoff(runtime, "h", std::nullopt)), gate);
  EXPECT_EQ(run(reassign_handoff(runtime, "h", "u")), gate);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(HandoffsTest, BodiesCarryOnlyWhatIsGivenAndIdsStayInTheirRoute) {
  services::set_enabled({std::string(services::kHandoffWorkflowsFlag)});
  sign_in();
  service.route("POST", "/v1/handoffs", [](const auto&) { return net::ServerResponse::json(200, summary()); });
  service.route("POST", "/v1/handoffs/*/*", [](const auto&) { return net::ServerResponse::json(200, summary()); });
  service.route("GET", "/v1/handoffs", [](const auto&) {
    return net::ServerResponse::json(200, {{"handoffs", {summary()}}});
  });

  const std::string written = run(create_handoff(runtime, "c", std::nullopt, "u", std::nullopt));
  EXPECT_EQ(written.find("extra"), std::string::npos);
  EXPECT_EQ(written.find("null"), std::string::npos);
  EXPECT_EQ(service.requests_to("POST", "/v1/handoffs").at(0).body,
            R"({"type":"sdr_to_ae","contact_id":"c","to_user_id":"u"})");
  (void)run(decline_handoff(runtime, "a/b", std::nullopt));
  EXPECT_EQ(service.requests_to("POST", "/v1/handoffs/a%2Fb/decline").at(0).body, "{}");
  (void)run(accept_handoff(runtime, "h"));
  EXPECT_EQ(service.requests_to("POST", "/v1/handoffs/h/accept").at(0).body, "{}");

  EXPECT_EQ(run(list_handoffs_inbox(runtime)).rfind(R"({"handoffs":[{"id":"h")", 0), 0u);
  EXPECT_EQ(service.requests_to("GET", "/v1/handoffs").at(0).target, "/v1/handoffs?direction=inbox&status=pending");
  service.script_json("GET", "/v1/handoffs/team", 200, {{"handoffs", {summary(), {{"type", "odd"}}}}});
  EXPECT_EQ(run(list_handoffs_team(runtime)), "error: http: error decoding response body");
}

TEST_F(HandoffsTest, ListsAnswerWhatThePagesAreScriptedWith) {
  services::set_enabled({std::string(services::kHandoffWorkflowsFlag)});
  sign_in();
  const auto listed = [](const char* file) {
    return testing::contract_case(std::string("commands/") + file, "with_briefs").at("result");
  };
  service.script_json("GET", "/v1/handoffs/team", 200, listed("handoff_list_team.json"));
  service.script_json("GET", "/v1/handoffs", 200, listed("handoff_list_inbox.json"));
  EXPECT_EQ(nlohmann::json::parse(run(list_handoffs_team(runtime))), listed("handoff_list_team.json"));
  EXPECT_EQ(nlohmann::json::parse(run(list_handoffs_inbox(runtime))), listed("handoff_list_inbox.json"));
}

TEST_F(HandoffsTest, PolicyChangesAreReadWholeBeforeAnySessionWork) {
  const std::string drive_gate = "error: " + services::feature_gate_text(services::kDriveFlag);
  EXPECT_EQ(run(patch_drive_policy(runtime, "x")), drive_gate);
  EXPECT_EQ(run(get_drive_policy(runtime)), drive_gate);
  EXPECT_EQ(run(patch_autopilot(runtime, "suggest")),
            R"(error: invalid type: string "suggest", expected struct UpdateTeamAutopilotRequest)");
  for (const nlohmann::json& bad : {nlohmann::json(nullptr), nlohmann::json::array(),
                                    nlohmann::json{{"autopilot", "always"}}}) {
    EXPECT_EQ(run(patch_autopilot(runtime, bad)).rfind("error: ", 0), 0u) << bad;
  }
  EXPECT_EQ(run(patch_business_frame(runtime, {{"frame", {{"sales_motion", "cold"}}}})).rfind("error: ", 0), 0u);
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(run(patch_autopilot(runtime, {{"autopilot", "suggest"}})), "error: session expired — sign in again");

  sign_in();
  services::set_enabled({std::string(services::kDriveFlag)});
  service.route("PATCH", "/v1/team/drive-policy", [](const auto& request) {
    return net::ServerResponse::json(200, nlohmann::json::parse(request.body));
  });
  EXPECT_EQ(run(patch_drive_policy(runtime, {{"drive", {{"playbook_folder_path", "/p"}}}, {"extra", 1}})),
            R"({"drive":{"folder_rules":[],"playbook_folder_path":"/p"}})");
  EXPECT_EQ(service.requests_to("PATCH", "/v1/team/drive-policy").at(0).body,
            R"({"drive":{"folder_rules":[],"playbook_folder_path":"/p"}})");
}

}  // namespace
}  // namespace voro::team
