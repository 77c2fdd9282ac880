// The loopback callback of connecting an outside account, as a browser reaches it (raw TCP).

#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "act/composio_callback.h"
#include "support/loopback_client.h"

namespace voro::act {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr std::string_view kCallback = "GET /composio/callback?status=success&connectedAccountId=ca_1 HTTP/1.1\r\n\r\n";

// A callback listener served on a runtime whose time only moves when the test says so. As in connecting an account,
// the flow owns the listener and runs on the strand it was bound to: the listener's own handlers close its sockets
// on that strand, and a flow on another one would close the same socket at the same time.
class ComposioCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const net::Executor strand = runtime.make_strand();
    auto bound = net::OneShotListener::bind(strand, 0);
    ASSERT_TRUE(bound) << bound.error();
    port = (*bound)->port().value();
    runtime.spawn_on(strand, [this, listener = std::move(*bound)]() -> net::Task<void> {
      done.set_value(co_await wait_for_composio_callback(runtime, *listener, "Google_Calendar"));
    });
  }
  std::string outcome() {
    const auto result = done.get_future().get();
    return result ? "ok" : result.error();
  }

  ManualClock clock;
  std::promise<Result<void, std::string>> done;  // outlives the runtime's threads, which set it
  net::Runtime runtime{{.clock = &clock}};
  std::uint16_t port = 0;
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

}  // namespace
}  // namespace voro::act
