#include "product_events/product_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/session_tokens.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "webapp/package_info.h"

namespace voro::services {
namespace {

using namespace std::chrono_literals;

TEST(ProductEventAllowList, AcceptsOnlyExactNames) {
  for (std::string_view name : kProductEventNames) {
    auto event = ClientProductEvent::from_name(name);
    ASSERT_TRUE(event) << name;
    EXPECT_EQ(event->name(), name);
  }
  for (std::string_view refused : {"", "Nudge_shown", "nudge-shown", " nudge_shown", "nudge_shown ", "app_opened"}) {
    EXPECT_FALSE(ClientProductEvent::from_name(refused)) << refused;
  }
}

class ProductEventCommand : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    register_product_event_commands(probe.commands, runtime);
    service.route("POST", "/v1/metrics/product",
                  [](const net::ServerRequest&) { return net::ServerResponse::json(200, {{"ok", false}}); });
  }
  void sign_in() { client::remember_session_token(account_token(runtime.clock(), 3600s)); }
  std::string send(nlohmann::json args) {
    // The task runs on the runtime; the probe's loop only carries the answer back.
    auto slot = probe.send("product_event", nlohmann::json{{"args", std::move(args)}});
    for (int turn = 0; turn < 5000 && !slot->has_value(); ++turn) {
      probe.spawner.run();
      std::this_thread::sleep_for(1ms);
    }
    return slot->value_or("unanswered");
  }
  std::vector<net::ServerRequest> posted() const { return service.requests_to("POST", "/v1/metrics/product"); }

  net::Runtime runtime;
  testing::CommandProbe probe;
};

TEST_F(ProductEventCommand, PostsTheTrimmedNameWithVersionAndPlatformAndIgnoresOk) {
  sign_in();
  EXPECT_EQ(send({{"name", "  nudge_shown\t"}, {"surface", " notch "}, {"state", "true"}}), "null");
  const auto requests = posted();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests.at(0);
  EXPECT_EQ(request.body, fmt::format(R"({{"name":"nudge_shown","surface":" notch ","state":"true",)"
                                      R"("app_version":"{}","platform":"macos"}})",
                                      webapp::kVersionText));
  EXPECT_TRUE(request.header("authorization").has_value());
}

TEST_F(ProductEventCommand, RefusesNamesOffTheListBeforeTouchingTheSession) {
  for (std::string name : {"Nudge_shown", "nudge-shown", ""}) {
    EXPECT_EQ(send({{"name", name}, {"surface", "home"}}), R"(error: "event name is not allowlisted")");
  }
  EXPECT_EQ(send({{"name", "nudge_shown"}, {"surface", "home"}}), R"(error: "session expired — sign in again")");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(ProductEventCommand, AnswersTheClientErrorOfARefusedEvent) {
  sign_in();
  service.script_json("POST", "/v1/metrics/product", 422, {{"error", "unknown surface"}});
  EXPECT_EQ(send({{"name", "library_opened"}, {"surface", "x"}, {"state", nullptr}}),
            R"(error: "api 422 Unprocessable Entity: unknown surface")");
}

}  // namespace
}  // namespace voro::services
