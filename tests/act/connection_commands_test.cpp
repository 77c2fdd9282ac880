// The connected-services list and disconnect against the local Voro service, as the settings page calls them.

#include "act/connection_commands.h"

#include <gtest/gtest.h>

#include "ask/gateway.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"

namespace voro::act {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

class ConnectionCommandsTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    register_connection_commands(probe.commands, runtime, 0);
  }
  void sign_in() {
    client::SessionStore session(account_token(system_clock(), 3600s), std::nullopt);
    probe.app.states.emplace<ask::GatewayHandle>(runtime,
                                                 client::VoroClient::with_session(runtime, {}, std::move(session)));
  }
  net::Runtime runtime;
  testing::CommandProbe probe;
};

TEST_F(ConnectionCommandsTest, ListAndDisconnect) {
  sign_in();
  const auto calendar = testing::contract_case("commands/voro_composio_connections.json", "calendar");
  Json listed = calendar.at("result");
  listed[0]["extra"] = 1;
  service.script_json("POST", "/v1/composio/connections", 200, {{"connections", listed}});
  EXPECT_EQ(Json::parse(probe.call("voro_composio_connections")), calendar.at("result"));
  service.script_json("POST", "/v1/composio/disconnect", 200,
                      {{"connections", {{{"id", "c2"}, {"provider", "gmail"}, {"status", "ACTIVE"}}}}});
  EXPECT_EQ(probe.call("voro_composio_disconnect", Json{{"connectionId", "conn/1"}}),
            R"([{"id":"c2","provider":"gmail","status":"ACTIVE"}])");
  EXPECT_EQ(service.requests().back().body, R"({"connection_id":"conn/1"})");
  service.script_json("POST", "/v1/composio/disconnect", 404, {{"error", "no such connection"}});
  EXPECT_EQ(probe.call("voro_composio_disconnect", Json{{"connectionId", "x"}}),
            R"(error: "api 404 Not Found: no such connection")");
}

}  // namespace
}  // namespace voro::act
