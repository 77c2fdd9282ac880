#include "team/handoffs.h"

#include <gtest/gtest.h>

#include "feature_flags/feature_flags.h"
#include "net/runtime.h"
#include "protocol/json/record.h"
#include "session/session_fixture.h"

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

}  // namespace
}  // namespace voro::team
