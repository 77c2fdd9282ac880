#include "sign_in/oauth_callback.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "support/loopback_client.h"
#include "support/temp_dir.h"

namespace voro::client {
namespace {

using namespace std::chrono_literals;
using tcp = boost::asio::ip::tcp;

TEST(PercentDecode, DecodesEachEscapeToOneCharacter) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"x%2By", "x+y"},
      {"x+y", "x y"},
      {"%C3%A9", "\u00C3\u00A9"},
      {"%zz", "%zz"},
      {"a%4", "a@"},
      {"%+F", "\x0F"},
      {"%é1", "%é1"},
      {"%-1", "%-1"},
      {"plain-text_123", "plain-text_123"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

std::string status_line(const std::optional<std::string>& answer) {
  return answer ? answer->substr(0, answer->find("\r\n")) : "(none)";
}

TEST(OAuthCallback, JudgesTheFirstLineAndTheQuery) {
  struct Case {
    std::string_view request;
    std::string_view status;  // "(none)": nothing is written back
    std::string_view outcome;  // error text, or "state|code"
  };
  const Case cases[] = {
      {"GET /callback?oauth=1&state=s1&completion_code=x%2By HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", "s1|x+y"},
      {"GET /callback?oauth=1&state=s1&completion_code=x+y HTTP/1.1\r\n", "HTTP/1.1 200 OK", "s1|x y"},
      {"GET /callback?state=a&state=b&oauth=0&oauth=1&completion_code=c", "HTTP/1.1 200 OK", "b|c"},
      {"GET /callback?oauth=0&state=s&completion_code=c HTTP/1.1", "HTTP/1.1 400 Bad Request",
       "Google sign-in did not complete"},
      {"GET /callback?oauth=true&state=s&completion_code=c HTTP/1.1", "HTTP/1.1 400 Bad Request",
       "Google sign-in did not complete"},
      {"GET /callback?oauth=1&completion_code=c HTTP/1.1", "HTTP/1.1 200 OK", "No OAuth state received"},
      {"GET /callback?oauth=1&state=s HTTP/1.1", "HTTP/1.1 200 OK", "No OAuth completion code received"},
      {"GET /callback?oauth=1&state=s?completion_code=c HTTP/1.1", "HTTP/1.1 200 OK",
       "No OAuth completion code received"},
      {"GET \t /callback?oauth=1&%73tate=s&state=t&completion_code=c", "HTTP/1.1 200 OK", "t|c"},
      {"GET /favicon.ico HTTP/1.1\r\n", "(none)", "Invalid OAuth loopback callback"},
      {"POST /callback?oauth=1&state=s&completion_code=c HTTP/1.1", "(none)", "Invalid OAuth loopback callback"},
      {"GET /callback/x?oauth=1 HTTP/1.1", "(none)", "Invalid OAuth loopback callback"},
      {"GET\r\n/callback?oauth=1&state=s&completion_code=c", "(none)", "Invalid OAuth loopback callback"},
      {"", "(none)", "Invalid OAuth loopback callback"},
  };
  for (const auto& c : cases) {
    const CallbackVerdict verdict = judge_oauth_callback(c.request);
    EXPECT_EQ(status_line(verdict.answer), c.status) << c.request;
    const std::string outcome =
        verdict.outcome ? verdict.outcome->state + "|" + verdict.outcome->completion_code : verdict.outcome.error();
    EXPECT_EQ(outcome, c.outcome) << c.request;
  }
}

TEST(OAuthCallback, AnswerCarriesTheStatusPageWithItsLength) {
  const testing::ScopedEnv origin("VORO_PUBLIC_WEB_ORIGIN", std::nullopt);
  const auto answer = judge_oauth_callback("GET /callback?oauth=0 HTTP/1.1").answer.value();
  const auto split = answer.find("\r\n\r\n");
  ASSERT_NE(split, std::string::npos);
  const std::string page = answer.substr(split + 4);
  EXPECT_EQ(answer.substr(0, split),
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(page.size()) + "\r\nConnection: close");
  EXPECT_NE(page.find("<title>Voro — Sign-in failed</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>Sign-in failed.</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p>Return to Voro and try again.</p>"), std::string::npos);
}

// A listener served on a runtime whose time only moves when the test says so. As in the sign-in, the flow owns the
// listener and runs on the strand it was bound to: the listener's own handlers close its sockets on that strand, and
// a flow on another one would close the same socket at the same time.
struct ListenerFixture : ::testing::Test {
  ManualClock clock;
  std::promise<Result<OAuthCallback, std::string>> done;  // outlives the runtime's threads, which set it
  net::Runtime runtime{{.clock = &clock}};
  std::uint16_t port = 0;

  void SetUp() override {
    const net::Executor strand = runtime.make_strand();
    auto bound = net::OneShotListener::bind(strand, 0);
    ASSERT_TRUE(bound) << bound.error();
    port = (*bound)->port().value();
    runtime.spawn_on(strand, [this, listener = std::move(*bound)]() -> net::Task<void> {
      done.set_value(co_await wait_for_oauth_callback(runtime, *listener));
    });
  }

  std::string exchange(std::string_view request) const { return testing::loopback_exchange(port, request); }
  bool port_accepts() const { return testing::loopback_port_accepts(port); }
};

TEST_F(ListenerFixture, ServesOneCallbackAndCloses) {
  const std::string answer = exchange("GET /callback?oauth=1&state=s&completion_code=c HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_TRUE(answer.ends_with("</html>\n"));
  const auto result = done.get_future().get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->completion_code, "c");
  EXPECT_FALSE(port_accepts());
}

TEST_F(ListenerFixture, ARequestForAnotherPathGetsNoAnswer) {
  EXPECT_EQ(exchange("GET /favicon.ico HTTP/1.1\r\n\r\n"), "");
  EXPECT_EQ(done.get_future().get().error(), "Invalid OAuth loopback callback");
  EXPECT_FALSE(port_accepts());
}

// Any local program can connect first; a silent connection must neither block the browser's redirect nor stay
// open for long.
TEST_F(ListenerFixture, ASilentConnectionDoesNotHoldTheListener) {
  boost::asio::io_context io;
  tcp::socket idle(io);
  idle.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port});
  const auto give_up = std::chrono::steady_clock::now() + 60s;  // a safety net, not a measured delay
  while (runtime.pending_timers() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  ASSERT_EQ(runtime.pending_timers(), 2U);  // the overall limit and the idle connection's silence limit

  const std::string answer = exchange("GET /callback?oauth=1&state=s&completion_code=c HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  const auto result = done.get_future().get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->state, "s");

  // The silent connection is closed once the flow ends, without answer.
  std::string leftover;
  boost::system::error_code ended;
  boost::asio::read(idle, boost::asio::dynamic_buffer(leftover), ended);
  EXPECT_EQ(leftover, "");
}

TEST_F(ListenerFixture, ASilentConnectionIsClosedAfterFiveSeconds) {
  boost::asio::io_context io;
  tcp::socket idle(io);
  idle.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port});
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (runtime.pending_timers() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  clock.advance(net::OneShotListener::kSilenceLimit);
  runtime.check_timers();
  std::string leftover;
  boost::system::error_code ended;
  boost::asio::read(idle, boost::asio::dynamic_buffer(leftover), ended);
  EXPECT_EQ(ended, boost::asio::error::eof);

  // The listener still waits for the real redirect.
  EXPECT_TRUE(exchange("GET /callback?oauth=1&state=s&completion_code=c HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 200"));
  EXPECT_TRUE(done.get_future().get());
}

TEST_F(ListenerFixture, GivesUpAfterFiveMinutesOnTheRuntimesClock) {
  auto result = done.get_future();
  const auto give_up = std::chrono::steady_clock::now() + 10s;  // a safety net, not a measured delay
  while (runtime.pending_timers() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  clock.advance(299s);
  runtime.check_timers();
  EXPECT_EQ(result.wait_for(0s), std::future_status::timeout);
  clock.advance(1s);
  runtime.check_timers();
  EXPECT_EQ(result.get().error(), kCallbackTimedOut);
  EXPECT_FALSE(port_accepts());
}

}  // namespace
}  // namespace voro::client
