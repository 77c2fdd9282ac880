#include "session/session_keeper.h"

#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ipc/app_handle.h"
#include "platform/fake/recording_event_emitter.h"
#include "session/session_fixture.h"

namespace voro::client {
namespace {

using namespace std::chrono_literals;

// Waits (briefly, on real time) until `done` holds; the runtime's own threads do the work meanwhile.
template <class F>
bool eventually(F done) {
  for (int turn = 0; turn < 5000; ++turn) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

// The keeper on a runtime whose clock only the test moves.
class SessionKeeperTest : public SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    service.route("POST", "/auth/token/refresh", [this](const net::ServerRequest&) {
      return net::ServerResponse::json(200, token_response(account_token(clock, 3600s), "refresh-2"));
    });
    remember_refresh_token("opaque-refresh");
    runtime.spawn([this] { return keep_session_fresh(runtime); });
    ASSERT_TRUE(eventually([&] { return runtime.pending_timers() == 1; })) << "the keeper sleeps first";
  }

  // One look of the keeper at a session that needs no renewal: it has looked once it sleeps again.
  void look_once() {
    clock.advance(kKeeperInterval);
    runtime.check_timers();
    ASSERT_TRUE(eventually([&] { return runtime.pending_timers() == 1; }));
  }

  ManualClock clock;
  net::Runtime runtime{{.clock = &clock}};
};

TEST_F(SessionKeeperTest, RenewsAnAccountSessionWithinTenMinutesOfExpiryAtTheTwoMinuteLook) {
  const std::string expiring = account_token(clock, 119s + 600s);  // inside the window at the first look only
  remember_session_token(expiring);
  clock.advance(kKeeperInterval - 1s);
  runtime.check_timers();
  EXPECT_EQ(runtime.pending_timers(), 1u) << "nothing happens before the first look";

  clock.advance(1s);
  runtime.check_timers();
  ASSERT_TRUE(eventually([&] { return memory_session_token_any() != expiring; }));
  EXPECT_EQ(refresh_requests(), 1u);
}

TEST_F(SessionKeeperTest, LeavesFarExpiriesAndDeviceSessionsAlone) {
  remember_session_token(account_token(clock, 1200s));
  look_once();
  remember_session_token(device_token(clock, 30s));
  look_once();
  auto no_subject = testing::account_claims(clock.wall_now() + 30s);
  no_subject.erase("sub");
  remember_session_token(testing::make_test_jwt(no_subject));
  look_once();
  EXPECT_EQ(refresh_requests(), 0u);
}

class FeatureBootstrapTest : public SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    app.events = events;
  }
  std::shared_ptr<platform::fake::RecordingEventEmitter> events =
      std::make_shared<platform::fake::RecordingEventEmitter>();
  ipc::App app;
  net::Runtime runtime;
};

TEST_F(FeatureBootstrapTest, KnownFeaturesNeedNoRequest) {
  store(kSessionJwtAccount, account_token(runtime.clock(), 3600s));
  store(kRefreshTokenAccount, "opaque-refresh");
  store(kEnabledFeaturesAccount, "[\"drive\"]");
  runtime.block_on([&] { return bootstrap_features_if_unknown(runtime, app, account_boundary_generation()); });
  EXPECT_EQ(refresh_requests(), 0u);
  EXPECT_TRUE(events->sent().empty());
}

TEST_F(FeatureBootstrapTest, UnknownFeaturesOfAnAccountComeFromOneRenewal) {
  store(kSessionJwtAccount, account_token(runtime.clock(), 3600s));
  store(kRefreshTokenAccount, "opaque-refresh");
  service.script_json("POST", "/auth/token/refresh", 200,
                      token_response(account_token(runtime.clock(), 3600s), "refresh-2", {"scheduling_act"}));
  runtime.block_on([&] { return bootstrap_features_if_unknown(runtime, app, account_boundary_generation()); });
  EXPECT_EQ(refresh_requests(), 1u);
  EXPECT_TRUE(services::is_enabled("scheduling_act"));
  EXPECT_THAT(events->sent(), ::testing::ElementsAre(platform::fake::SentEvent{
                                  std::nullopt, "auth:features-updated", "null"}));
}

TEST_F(FeatureBootstrapTest, AFailedRenewalKeepsTheDefaults) {
  store(kSessionJwtAccount, account_token(runtime.clock(), 3600s));
  store(kRefreshTokenAccount, "opaque-refresh");
  service.script_json("POST", "/auth/token/refresh", 500, {{"error", "down"}});
  runtime.block_on([&] { return bootstrap_features_if_unknown(runtime, app, account_boundary_generation()); });
  EXPECT_EQ(services::enabled_list().size(), 5u);
  EXPECT_TRUE(events->sent().empty());

  forget_session_token();
  store(kSessionJwtAccount, device_token(runtime.clock(), 3600s));
  runtime.block_on([&] { return bootstrap_features_if_unknown(runtime, app, account_boundary_generation()); });
  EXPECT_EQ(refresh_requests(), 1u) << "a device session is not asked about features";
}

TEST_F(FeatureBootstrapTest, ASignInBeforeTheTaskRunsIsLeftAlone) {
  const std::uint64_t at_start = account_boundary_generation();
  mark_account_boundary();
  remember_session_token(account_token(runtime.clock(), 3600s));
  remember_refresh_token("opaque-refresh");
  runtime.block_on([&] { return bootstrap_features_if_unknown(runtime, app, at_start); });
  EXPECT_EQ(refresh_requests(), 0u);
  EXPECT_TRUE(events->sent().empty());
}

}  // namespace
}  // namespace voro::client
