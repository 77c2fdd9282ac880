// Connecting an outside account: the loopback callback as a browser reaches it (raw TCP), and the whole command
// against the local Voro service with an opener that plays the browser.

#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "act/composio_callback.h"
#include "act/connection_commands.h"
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

constexpr std::string_view kCallback = "GET /composio/callback?status=success&connectedAccountId=ca_1 HTTP/1.1\r\n\r\n";

// A callback listener served on a runtime whose time only moves when the test says so.
class ComposioCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bound = net::OneShotListener::bind(runtime.make_strand(), 0);
    ASSERT_TRUE(bound) << bound.error();
    listener = std::move(*bound);
    port = listener->port().value();
    runtime.spawn([this]() -> net::Task<void> {
      done.set_value(co_await wait_for_composio_callback(runtime, *listener, "Google_Calendar"));
    });
  }
  std::string outcome() {
    const auto result = done.get_future().get();
    return result ? "ok" : result.error();
  }

  ManualClock clock;
  net::Runtime runtime{{.clock = &clock}};
  std::unique_ptr<net::OneShotListener> listener;
  std::uint16_t port = 0;
  std::promise<Result<void, std::string>> done;
};

TEST_F(ComposioCallbackTest, AnyRequestIsShownThePageAndOnlyTheCallbackPathCompletes) {
  const std::string page = testing::loopback_exchange(port, kCallback);
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "))
      << page;
  EXPECT_THAT(page, HasSubstr("\r\nConnection: close\r\n\r\n<!"));
  EXPECT_THAT(page, HasSubstr("<title>Voro — Google Calendar connected</title>"));
  EXPECT_THAT(page, HasSubstr("Google Calendar connected."));
  EXPECT_THAT(page, HasSubstr("Return to Voro — you can close this tab."));
  const auto body = page.substr(page.find("\r\n\r\n") + 4);
  EXPECT_THAT(page, HasSubstr("Content-Length: " + std::to_string(body.size()) + "\r\n"));
  EXPECT_EQ(outcome(), "ok");
  EXPECT_FALSE(testing::loopback_port_accepts(port));
}

class ComposioWrongRequestTest : public ComposioCallbackTest, public ::testing::WithParamInterface<const char*> {};

// The browser's icon request, or a first read that ends before the path is whole.
TEST_P(ComposioWrongRequestTest, IsShownThePageButDoesNotComplete) {
  EXPECT_THAT(testing::loopback_exchange(port, GetParam()), HasSubstr("Google Calendar connected."));
  EXPECT_EQ(outcome(), "unexpected callback path");
  EXPECT_FALSE(testing::loopback_port_accepts(port));
}
INSTANTIATE_TEST_SUITE_P(Requests, ComposioWrongRequestTest,
                         ::testing::Values("GET /favicon.ico HTTP/1.1\r\n\r\n", "GET /composio/cal"));

TEST_F(ComposioCallbackTest, GivesUpAfterFiveMinutes) {
  auto result = done.get_future();
  const auto give_up = std::chrono::steady_clock::now() + 60s;  // a safety net, not a measured delay
  while (runtime.pending_timers() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  clock.advance(299s);
  runtime.check_timers();
  EXPECT_EQ(result.wait_for(0s), std::future_status::timeout);
  clock.advance(1s);
  runtime.check_timers();
  EXPECT_EQ(result.get().error(), "Composio sign-in timed out");
  EXPECT_FALSE(testing::loopback_port_accepts(port));
}

// A fixed port: a second flow cannot take it while one waits, and it is free again once that flow served its
// browser (whose connection lingers in TIME_WAIT on our side).
TEST_F(ComposioCallbackTest, AHeldPortRefusesASecondListenerAndIsFreeAgainAfterwards) {
  const auto second = net::OneShotListener::bind(runtime.make_strand(), port);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Address already in use");
  (void)testing::loopback_exchange(port, kCallback);
  EXPECT_EQ(outcome(), "ok");
  const auto again = net::OneShotListener::bind(runtime.make_strand(), port);
  EXPECT_TRUE(again) << again.error();
}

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

class ComposioConnectTest : public client::SessionServiceTest {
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
  void sign_in() {
    client::SessionStore session(account_token(system_clock(), 3600s), std::nullopt);
    probe.app.states.emplace<ask::GatewayHandle>(runtime,
                                                 client::VoroClient::with_session(runtime, {}, std::move(session)));
  }

  net::Runtime runtime;
  testing::CommandProbe probe;
  Browser browser;
  std::shared_ptr<platform::fake::FakeDesktopShell> desktop = std::make_shared<platform::fake::FakeDesktopShell>();
};

TEST_F(ComposioConnectTest, ConnectsThroughTheBrowserAndAnswersTheSyncedList) {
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

TEST_F(ComposioConnectTest, ARefusedBeginOpensNoBrowser) {
  sign_in();
  service.script_json("POST", "/v1/composio/connect/begin", 400, {{"error", "unknown provider"}});
  EXPECT_EQ(probe.call("voro_composio_connect", Json{{"provider", ""}}),
            R"(error: "api 400 Bad Request: unknown provider")");
  EXPECT_TRUE(desktop->opened_urls().empty());
  EXPECT_TRUE(service.requests_to("POST", "/v1/composio/connect/sync").empty());
}

}  // namespace
}  // namespace voro::act
