#include "team/team_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "net/runtime.h"
#include "platform/fake/recording_event_emitter.h"
#include "protocol/json/record.h"
#include "session/session_fixture.h"
#include "session/session_hooks.h"
#include "session/session_renewal.h"
#include "team/onboarding.h"
#include "team/team_switch.h"

namespace voro::team {
namespace {

using namespace std::chrono_literals;

class TeamRequestsTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    app.events = events;
  }
  // An account session in memory and in the keychain, with a refresh token to renew it.
  void sign_in() {
    const std::string token = account_token(system_clock(), 3600s);
    client::remember_session_token(token);
    client::remember_refresh_token("refresh-1");
    store(client::kSessionJwtAccount, token);
    store(client::kRefreshTokenAccount, "refresh-1");
  }
  template <class T>
  std::string run(TeamAnswer<T> task) {
    auto answer = runtime.block_on([&]() mutable { return std::move(task); });
    return answer ? protocol::json::to_text(answer.value()) : "error: " + answer.error();
  }

  net::Runtime runtime;
  ipc::App app;
  std::shared_ptr<platform::fake::RecordingEventEmitter> events =
      std::make_shared<platform::fake::RecordingEventEmitter>();
};

TEST_F(TeamRequestsTest, LocalChecksComeBeforeTheSessionAndSendNothing) {
  const std::vector<std::pair<std::function<std::string()>, std::string_view>> rows{
      {[&] { return run(patch_member_role(runtime, "u", "Admin")); }, kRoleText},
      {[&] { return run(patch_member_role(runtime, "u", "owner")); }, kRoleText},
      {[&] { return run(patch_member_role(runtime, "u", " admin")); }, kRoleText},
      {[&] { return run(patch_sales_role(runtime, "u", "AE")); }, kSalesRoleText},
      {[&] { return run(invite_teammate(runtime, "a@b.c", "", std::nullopt)); }, kRoleText},
      {[&] { return run(invite_teammate(runtime, "a@b.c", "rep", "AE")); }, kSalesRoleText},
      {[&] { return run(reset_team_data(runtime, app, "reset")); }, kResetConfirmText},
      {[&] { return run(list_teams(runtime)); }, client::kSessionExpiredText},
      {[&] { return run(patch_sales_role(runtime, "u", "manager")); }, client::kSessionExpiredText},
  };
  for (const auto& [call, text] : rows) EXPECT_EQ(call(), "error: " + std::string(text));
  EXPECT_TRUE(service.requests().empty());
  EXPECT_TRUE(events->sent().empty());
}

TEST_F(TeamRequestsTest, BodiesGoAsGivenAndIdsStayInTheirRoute) {
  sign_in();
  const nlohmann::json member = {{"user_id", "u/1"}, {"name", "Ada"}, {"email", "a@b.c"}, {"role", "rep"}};
  service.route("PATCH", "/v1/team/members/*/sales-role", [&](const auto&) {
    return net::ServerResponse::json(200, member);
  });
  service.route("POST", "/v1/team/invites", [](const auto&) {
    return net::ServerResponse::json(200, {{"id", "i"}, {"team_id", "t"}, {"email", "a@b.c"}, {"role", "admin"},
                                           {"expires_at", "later"}, {"invite_url", nullptr}, {"extra", 1}});
  });
  service.route("PATCH", "/v1/team", [](const auto&) {
    return net::ServerResponse::json(200, {{"team", {{"id", "t"}, {"name", " Acme "}, {"agent_id", "a"}, {"role", "owner"}, {"is_active", true}}}});
  });
  service.route("DELETE", "/v1/team/invites/*", [](const auto& request) {
    return net::ServerResponse::json(200, {{"revoked", true}, {"invite_id", request.path}});
  });

  EXPECT_EQ(run(patch_sales_role(runtime, "u/1?x", "manager")),
            R"({"user_id":"u/1","name":"Ada","email":"a@b.c","role":"rep","is_self":false})");
  ASSERT_EQ(service.requests_to("PATCH", "/v1/team/members/u%2F1%3Fx/sales-role").size(), 1u);
  EXPECT_EQ(service.requests_to("PATCH", "/v1/team/members/u%2F1%3Fx/sales-role")[0].body, R"({"sales_role":"manager"})");

  EXPECT_EQ(run(invite_teammate(runtime, " a@b.c ", "admin", "manager")),
            R"({"id":"i","team_id":"t","email":"a@b.c","role":"admin","expires_at":"later"})");
  EXPECT_EQ(run(invite_teammate(runtime, "a@b.c", "rep", std::nullopt)).rfind("{", 0), 0u);
  const auto invites = service.requests_to("POST", "/v1/team/invites");
  ASSERT_EQ(invites.size(), 2u);
  EXPECT_EQ(invites[0].body, R"({"email":" a@b.c ","role":"admin","sales_role":"manager"})");
  EXPECT_EQ(invites[1].body, R"({"email":"a@b.c","role":"rep"})");
  EXPECT_EQ(invites[0].header("authorization"), "Bearer " + *client::memory_session_token_any());

  EXPECT_EQ(run(rename_team(runtime, " Acme ")).rfind(R"({"team":{"id":"t","name":" Acme ")", 0), 0u);
  EXPECT_EQ(service.requests_to("PATCH", "/v1/team").at(0).body, R"({"name":" Acme "})");

  // A slash cannot reach another route; an empty or dot id, which servers resolve away, is refused and nothing
  // (not the bearer token either) is sent.
  EXPECT_EQ(run(revoke_invite(runtime, "a/b")), R"({"revoked":true,"invite_id":"/v1/team/invites/a%2Fb"})");
  const auto sent = service.requests().size();
  const std::string refused = "error: http: refused request path with an empty or dot segment: /v1/team/";
  for (const std::string id : {"", ".", ".."}) {
    EXPECT_EQ(run(revoke_invite(runtime, id)), refused + "invites/" + id);
    EXPECT_EQ(run(remove_member(runtime, id)), refused + "members/" + id);
  }
  EXPECT_EQ(service.requests().size(), sent);
}

TEST_F(TeamRequestsTest, AnswersAreTheRecordsWrittenAgainAndRefusalsTheServiceText) {
  sign_in();
  service.script_json("GET", "/v1/team/members", 200,
                      {{"members", {{{"user_id", "u"}, {"name", "A"}, {"email", "e"}, {"role", "rep"}}}}});
  EXPECT_EQ(run(list_members(runtime)),
            R"({"team_name":"Voro","members":[{"user_id":"u","name":"A","email":"e","role":"rep","is_self":false}]})");
  service.script_json("GET", "/v1/teams", 403, {{"error", "admins only"}});
  EXPECT_EQ(run(list_teams(runtime)), "error: api 403 Forbidden: admins only");
  service.script_json("GET", "/v1/team/invites/pending", 200, {{"invites", "no"}});
  EXPECT_EQ(run(pending_invites(runtime)).rfind("error: http: ", 0), 0u);
}

TEST_F(TeamRequestsTest, AResetSendsTheTextAsTypedAndTellsThePages) {
  sign_in();
  const nlohmann::json result = {{"reset", true}, {"gmail_resync", "queued"}, {"calendar_resync", "not_connected"}};
  service.route("POST", "/v1/team/reset-data", [&](const auto&) { return net::ServerResponse::json(200, result); });
  const std::string answer = R"({"reset":true,"gmail_resync":"queued","calendar_resync":"not_connected"})";
  EXPECT_EQ(run(reset_team_data(runtime, app, " RESET ")), answer);
  EXPECT_EQ(service.requests_to("POST", "/v1/team/reset-data").at(0).body, R"({"confirm":" RESET "})");
  EXPECT_EQ(events->sent(), (std::vector<platform::fake::SentEvent>{{std::nullopt, std::string(kTeamDataResetEvent), answer}}));

  events->fail_with("no pages");
  EXPECT_EQ(run(reset_team_data(runtime, app, "RESET")), answer);
}

// Switching and leaving, with every hook recording its step in one log beside the requests and events.
class TeamSwitchTest : public TeamRequestsTest {
 protected:
  class LoggingEmitter final : public platform::EventEmitter {
   public:
    explicit LoggingEmitter(TeamSwitchTest& test) : test_(test) {}
    Result<void, std::string> emit(std::string_view event, const platform::WebJson& payload) override {
      test_.log("event " + std::string(event) + " " + platform::web_json_text(payload));
      return {};
    }
    Result<void, std::string> emit_to(std::string_view, std::string_view, const platform::WebJson&) override {
      return {};
    }

   private:
    TeamSwitchTest& test_;
  };

  void SetUp() override {
    TeamRequestsTest::SetUp();
    app.events = std::make_shared<LoggingEmitter>(*this);
    client::install_session_hooks(app, [this](client::SessionHooks& hooks) {
      hooks.stop_live_capture = [this](ipc::App&) -> Result<void, std::string> {
        log("stop capture");
        if (capture_failure) return err(*capture_failure);
        return {};
      };
      hooks.clear_pending_act = [this](ipc::App&) { log("clear act"); };
      hooks.adopt_gateway_tokens = [this](ipc::App&, const protocol::AuthTokenResponse& tokens) {
        log("adopt " + tokens.refresh_token);
      };
    });
    app.apply_surface = [this](ipc::App&) -> Result<void, std::string> {
      log("surface");
      return {};
    };
    for (const std::string path : {"/v1/teams/active", "/v1/team/leave", "/auth/token/refresh"}) {
      service.route("POST", path, [this, path](const auto&) {
        log("request " + path);
        if (path == "/auth/token/refresh") {
          auto claims = testing::account_claims(std::chrono::system_clock::now() + 1h);
          claims["team_id"] = "team-b";
          auto body = token_response(testing::make_test_jwt(claims), "refresh-2");
          body["team_id"] = "team-b";
          return net::ServerResponse::json(200, body);
        }
        if (path == "/v1/team/leave") return net::ServerResponse::json(200, {{"left", true}});
        return net::ServerResponse::json(200, {{"team", {{"id", "team-b"}, {"name", "B"}, {"agent_id", "a"}, {"role", "rep"}, {"is_active", true}}}});
      });
    }
  }
  void log(std::string step) {
    std::lock_guard lock(mutex);
    steps.push_back(std::move(step));
  }

  std::mutex mutex;
  std::vector<std::string> steps;
  std::optional<std::string> capture_failure;
  testing::TempDir dir;
};

TEST_F(TeamSwitchTest, ASwitchCrossesTheBoundaryAsksRenewsAndMovesOnboardingOn) {
  sign_in();
  register_onboarding_state(app, dir.path() / "onboarding.json");
  steps.clear();
  EXPECT_EQ(run(switch_active_team(runtime, app, "team-b")),
            R"({"team":{"id":"team-b","name":"B","agent_id":"a","role":"rep","is_active":true}})");
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "stop capture", "event auth:account-boundary null", "clear act", "request /v1/teams/active",
                       "request /auth/token/refresh", "adopt refresh-2", "clear act",
                       R"(event voro://onboarding-step {"step":2,"completed":false})", "surface",
                       "event auth:signed-in null"}));
  EXPECT_EQ(service.requests_to("POST", "/v1/teams/active").at(0).body, R"({"team_id":"team-b"})");
  EXPECT_EQ(app.states.get<OnboardingHandle>()->with_state([](const OnboardingState& s) {
    return s.active_team_user_key;
  }),
            team_user_key("team-b", testing::kTestUserId));
}

TEST_F(TeamSwitchTest, WithoutOnboardingStateASwitchStillSurfacesAndAnnounces) {
  sign_in();
  ASSERT_EQ(run(switch_active_team(runtime, app, "team-b")).rfind("{", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(steps.end() - 2, steps.end()),
            (std::vector<std::string>{"surface", "event auth:signed-in null"}));
}

TEST_F(TeamSwitchTest, LeavingDoesNotMoveOnboardingOn) {
  sign_in();
  register_onboarding_state(app, dir.path() / "onboarding.json");
  steps.clear();
  EXPECT_EQ(run(leave_team(runtime, app)), R"({"left":true})");
  EXPECT_EQ(steps, (std::vector<std::string>{"stop capture", "event auth:account-boundary null", "clear act",
                                             "request /v1/team/leave", "request /auth/token/refresh",
                                             "adopt refresh-2", "clear act", "surface", "event auth:signed-in null"}));
  EXPECT_EQ(service.requests_to("POST", "/v1/team/leave").at(0).body, "{}");
}

TEST_F(TeamSwitchTest, AFailingStepEndsTheCommandAndUndoesNothing) {
  sign_in();
  capture_failure = "busy";
  EXPECT_EQ(run(switch_active_team(runtime, app, "team-b")), "error: stop live capture before team switch: busy");
  EXPECT_EQ(run(leave_team(runtime, app)), "error: stop live capture before leaving a team: busy");
  EXPECT_TRUE(service.requests().empty());
  capture_failure.reset();

  // Refused: the pending action is gone, the session is what it was.
  const auto token = client::memory_session_token_any();
  service.script_json("POST", "/v1/teams/active", 404, {{"error", "no such team"}});
  steps.clear();
  EXPECT_EQ(run(switch_active_team(runtime, app, "team-x")), "error: api 404 Not Found: no such team");
  EXPECT_EQ(steps, (std::vector<std::string>{"stop capture", "event auth:account-boundary null", "clear act"}));
  EXPECT_EQ(client::memory_session_token_any(), token);

  // The service switched, but the session could not be renewed: no surface, no announcement.
  service.script_json("POST", "/auth/token/refresh", 401, {{"error", "expired"}});
  steps.clear();
  EXPECT_EQ(run(switch_active_team(runtime, app, "team-b")).rfind("error: ", 0), 0u);
  EXPECT_EQ(steps.back(), "request /v1/teams/active");
}

}  // namespace
}  // namespace voro::team
