// The connected services against the local Voro service, as the settings page calls them: connecting through a
// browser that an opener plays, the list and disconnecting.

#include "act/connection_commands.h"

#include <future>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ask/gateway.h"
#include "platform/fake/fake_desktop_shell.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"
#include "support/loopback_client.h"

namespace voro::act {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using ::testing::HasSubstr;

// The browser follows the sign-in page's redirect to the callback, on a thread of its own.
class Browser {
 public:
  ~Browser() {
    if (thread_.joinable()) thread_.join();
  }
  void open(const std::string& url) {
    const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    const std::string request = "GET " + url.substr(url.find('/', 7)) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    thread_ = std::thread([this, port, request] { page_.set_value(testing::loopback_exchange(port, request)); });
  }
  std::string page() { return page_.get_future().get(); }

 private:
  std::promise<std::string> page_;
  std::thread thread_;
};

class ConnectionCommandsTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    register_connection_commands(probe.commands, runtime, 0);
    desktop->browse = [this](const std::string& url) { browser.open(url); };
    probe.app.desktop = desktop;
    // The provider's sign-in page, already agreed to, sends the browser straight back to the callback.
    service.route("POST", "/v1/composio/connect/begin", [](const net::ServerRequest& request) {
      const std::string callback = Json::parse(request.body).at("redirect_uri");
      return net::ServerResponse::json(200, {{"redirect_url", callback + "?status=success"}, {"connection_id", "c9"}});
    });
  }
  void sign_in(testing::CommandProbe& signed_in) {
    client::SessionStore session(account_token(system_clock(), 3600s), std::nullopt);
    signed_in.app.states.emplace<ask::GatewayHandle>(runtime,
                                                     client::VoroClient::with_session(runtime, {}, std::move(session)));
  }
  void sign_in() { sign_in(probe); }
  net::Runtime runtime;
  testing::CommandProbe probe;
  Browser browser;
  std::shared_ptr<platform::fake::FakeDesktopShell> desktop = std::make_shared<platform::fake::FakeDesktopShell>();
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

TEST_F(ConnectionCommandsTest, ConnectsThroughTheBrowserAndAnswersTheSyncedList) {
  sign_in();
  const auto connected = testing::contract_case("commands/voro_composio_connect.json", "gmail_beside_calendar");
  service.script_json("POST", "/v1/composio/connect/sync", 200, {{"connections", connected.at("result")}});
  EXPECT_EQ(Json::parse(probe.call("voro_composio_connect", Json{{"provider", "google_calendar"}})),
            connected.at("result"));
  EXPECT_THAT(browser.page(), HasSubstr("Google Calendar connected."));

  const auto begin = service.requests_to("POST", "/v1/composio/connect/begin").at(0);
  const Json begun = Json::parse(begin.body);
  EXPECT_EQ(begun.at("provider"), "google_calendar");
  EXPECT_THAT(begun.at("redirect_uri").get<std::string>(),
              ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/composio/callback"));
  EXPECT_EQ(desktop->opened_urls(), std::vector<std::string>{begun.at("redirect_uri").get<std::string>() +
                                                             "?status=success"});
  EXPECT_EQ(service.requests_to("POST", "/v1/composio/connect/sync").at(0).body, "{}");
}

// A browser that could not start ends the flow with its error at once, not after the callback's time limit, and
// the port is free again for the user's next try.
TEST_F(ConnectionCommandsTest, ABrowserThatFailsAfterItsLaunchEndsTheWaitWithItsError) {
  sign_in();
  desktop->browser_fails = "could not open https://accounts.example/: Child process exited with code 3";
  EXPECT_EQ(probe.call("voro_composio_connect", Json{{"provider", "gmail"}}),
            R"(error: "could not open https://accounts.example/: Child process exited with code 3")");
  EXPECT_TRUE(service.requests_to("POST", "/v1/composio/connect/sync").empty());

  desktop->browser_fails.reset();
  service.script_json("POST", "/v1/composio/connect/sync", 200, {{"connections", Json::array()}});
  EXPECT_EQ(probe.call("voro_composio_connect", Json{{"provider", "gmail"}}), "[]");
}

// A second flow while the first holds the callback port is told what to do, not the socket's error.
TEST_F(ConnectionCommandsTest, AHeldCallbackPortSaysWhatToDo) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor held(io, {boost::asio::ip::address_v4::loopback(), 0});
  const std::uint16_t port = held.local_endpoint().port();
  testing::CommandProbe second;
  register_connection_commands(second.commands, runtime, port);
  second.app.desktop = desktop;
  sign_in(second);
  EXPECT_EQ(second.call("voro_composio_connect", Json{{"provider", "gmail"}}),
            "error: \"Voro could not wait for the browser: port " + std::to_string(port) +
                " on this computer is in use, perhaps by a connection still open in another window. Finish or "
                "close it, then try again.\"");
  EXPECT_TRUE(desktop->opened_urls().empty());
}

TEST_F(ConnectionCommandsTest, ARefusedBeginOpensNoBrowser) {
  sign_in();
  service.script_json("POST", "/v1/composio/connect/begin", 400, {{"error", "unknown provider"}});
  EXPECT_EQ(probe.call("voro_composio_connect", Json{{"provider", ""}}),
            R"(error: "api 400 Bad Request: unknown provider")");
  EXPECT_TRUE(desktop->opened_urls().empty());
  EXPECT_TRUE(service.requests_to("POST", "/v1/composio/connect/sync").empty());
}

}  // namespace
}  // namespace voro::act
