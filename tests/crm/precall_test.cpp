// The pre-call dossier command against the local service, on a manual clock.

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ask/gateway.h"
#include "client/session_tokens.h"
#include "crm/precall.h"
#include "ipc/runtime_spawner.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"

namespace voro::crm {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

const Json kDossier = testing::contract_case("commands/precall_dossier.json", "one_person")["result"];

class PrecallTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    client::remember_session_token(account_token(clock, 3600s));
    ASSERT_TRUE(ask::configure(app, runtime));
    register_precall_command(commands, runtime);
  }

  std::shared_future<std::string> send(Json args) {
    auto answered = std::make_shared<std::promise<std::string>>();
    commands.dispatch({"precall_dossier", std::move(args), {"notch"},
                       [answered](ipc::Answer answer) { answered->set_value(testing::answer_text(answer)); }});
    return answered->get_future().share();
  }
  std::string call(Json args) { return send(std::move(args)).get(); }
  std::vector<Json> bodies() const {
    std::vector<Json> sent;
    for (const auto& request : service.requests_to("POST", kPrecallDossierPath)) sent.push_back(Json::parse(request.body));
    return sent;
  }

  ManualClock clock;
  net::Runtime runtime{net::RuntimeOptions{.clock = &clock}};
  ipc::RuntimeSpawner spawner{runtime};
  ipc::App app;
  ipc::Dispatcher commands{app, spawner};
};

TEST_F(PrecallTest, SendsTheArgumentsAsTheyStandAndAnswersTheDossier) {
  service.route("POST", std::string(kPrecallDossierPath),
                [](const net::ServerRequest&) { return net::ServerResponse::json(200, kDossier); });
  EXPECT_EQ(Json::parse(call({{"attendeeEmails", Json::array()}, {"tzOffsetMinutes", -300}})), kDossier);
  EXPECT_EQ(Json::parse(call({{"eventId", "evt-1"}, {"attendeeEmails", {"sam@northwind.example", "x@y.example"}},
                              {"tzOffsetMinutes", 120}})),
            kDossier);
  const auto sent = service.requests_to("POST", kPrecallDossierPath);
  ASSERT_EQ(sent.size(), 2u);
  // No event id leaves the key out; the empty list and the negative offset go as they are, keys in order.
  EXPECT_EQ(sent[0].body, R"({"attendeeEmails":[],"tzOffsetMinutes":-300})");
  EXPECT_EQ(sent[1].body,
            R"({"eventId":"evt-1","attendeeEmails":["sam@northwind.example","x@y.example"],"tzOffsetMinutes":120})");
  EXPECT_TRUE(sent[0].header("authorization").value_or("").starts_with("Bearer "));
  EXPECT_TRUE(sent[0].header("x-voro-request-id").has_value());
  EXPECT_TRUE(sent[0].header("x-voro-trace-id").has_value());
}

TEST_F(PrecallTest, EachCardStateTheHomeViewIsScriptedWithIsWhatTheCommandAnswers) {
  for (const char* name : {"waiting_on_you", "first_touch", "enrichment_miss", "meeting_only"}) {
    SCOPED_TRACE(name);
    const Json contract = testing::contract_case("commands/precall_dossier.json", name);
    service.script_json("POST", std::string(kPrecallDossierPath), 200, contract.at("result"));
    const std::string answer = call(contract.at("args"));
    ASSERT_FALSE(answer.starts_with("error")) << answer;
    EXPECT_EQ(Json::parse(answer), contract.at("result"));
  }
}

TEST_F(PrecallTest, FailuresAnswerTheClientsLine) {
  service.script_json("POST", std::string(kPrecallDossierPath), 200, {{"hello", "world"}});
  EXPECT_TRUE(call({{"attendeeEmails", Json::array()}, {"tzOffsetMinutes", 0}}).starts_with(R"(error: "http: )"));
  service.script_json("POST", std::string(kPrecallDossierPath), 502, {{"error", "calendar offline"}});
  EXPECT_EQ(call({{"attendeeEmails", Json::array()}, {"tzOffsetMinutes", 0}}), R"(error: "api 502 Bad Gateway: calendar offline")");
  // Mistyped arguments are refused before anything is sent.
  EXPECT_TRUE(call({{"attendeeEmails", "sam@northwind.example"}, {"tzOffsetMinutes", 0}}).starts_with("error: "));
  EXPECT_TRUE(call({{"attendeeEmails", Json::array()}, {"tzOffsetMinutes", 1LL << 40}}).starts_with("error: "));
  EXPECT_EQ(bodies().size(), 2u);

  // Signed out: nothing is sent.
  client::forget_session_token();
  app.states.get<ask::GatewayHandle>()->forget_tokens();
  EXPECT_EQ(call({{"attendeeEmails", Json::array()}, {"tzOffsetMinutes", 0}}), R"(error: "not authenticated")");
  EXPECT_EQ(bodies().size(), 2u);
}

TEST_F(PrecallTest, AServiceThatNeverAnswersTimesOutAfterNinetySeconds) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  service.route("POST", std::string(kPrecallDossierPath), [released](const net::ServerRequest&) {
    released.wait();
    return net::ServerResponse::json(200, kDossier);
  });
  const auto answer = send({{"attendeeEmails", Json::array()}, {"tzOffsetMinutes", 0}});
  ASSERT_TRUE(service.wait_for_requests(1));
  clock.advance(89s);
  runtime.check_timers();
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  clock.advance(1s);
  runtime.check_timers();
  EXPECT_EQ(answer.get(), "error: \"" + std::string(kPrecallDossierTimedOut) + "\"");
  release.set_value();
}

}  // namespace
}  // namespace voro::crm
