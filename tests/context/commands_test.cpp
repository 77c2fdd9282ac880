#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "context/commands.h"
#include "engine_fixture.h"
#include "support/temp_dir.h"

namespace voro::context {
namespace {

class FakeAssistantState final : public AssistantState {
 public:
  Result<void, std::string> set_voro_state(VoroState state) override {
    if (failure) return err(*failure);
    shown.push_back(state);
    return {};
  }
  std::vector<VoroState> shown;
  std::optional<std::string> failure;
};

class FakeCaptureHost final : public CaptureHost {
 public:
  std::shared_ptr<ContextEngine> registered_engine() override { return engine; }
  void register_engine(std::shared_ptr<ContextEngine> opened) override {
    if (!engine) engine = std::move(opened);
  }
  EngineSetup engine_setup() override {
    ++setups;
    return desktop.setup();
  }
  bool screen_recording_granted() override {
    if (next_grants.empty()) return granted;
    const bool answer = next_grants.front();
    next_grants.pop_front();
    return answer;
  }
  bool probe_screen_recording(EngineDiagnostics& diagnostics) override {
    ++probes;
    if (!probe_works) mark_screen_recording_degraded(&diagnostics, "Screen Recording probe failed");
    return probe_works;
  }
  void emit_context_degraded() override { ++degraded_events; }
  AssistantState* assistant_state() override { return notch_registered ? &assistant : nullptr; }

  testing::FakeDesktop desktop;
  std::shared_ptr<ContextEngine> engine;
  FakeAssistantState assistant;
  bool notch_registered = true;
  bool granted = true;
  std::deque<bool> next_grants;  // answered first, one per question, before `granted`
  bool probe_works = true;
  int setups = 0;
  int probes = 0;
  int degraded_events = 0;
};

class ContextCommandsTest : public ::testing::Test {
 protected:
  // Whether the engine's background thread is running (a first start would succeed otherwise).
  bool running() { return !host_.engine->start().ok(); }

  voro::testing::TempDir dir_;
  voro::testing::ScopedEnv data_home_{"XDG_DATA_HOME", dir_.path().string()};
  FakeCaptureHost host_;
};

TEST_F(ContextCommandsTest, ConfigureOpensOneEngineAndStartsCapture) {
  ASSERT_TRUE(configure(host_).ok());
  ASSERT_TRUE(configure(host_).ok());
  EXPECT_EQ(host_.setups, 1);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "Voro" / "context.db"));
  EXPECT_TRUE(running());
  EXPECT_EQ(host_.assistant.shown, (std::vector{VoroState::Capturing, VoroState::Capturing}));
  EXPECT_EQ(host_.degraded_events, 0);
  EXPECT_FALSE(host_.engine->capture_held());
}

TEST_F(ContextCommandsTest, AFailedConfigureRegistersNothingAndCanBeRetried) {
  std::ofstream(dir_.path() / "Voro").close();
  auto failed = configure(host_);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "database: invalid path");
  EXPECT_FALSE(host_.engine);
  std::filesystem::remove(dir_.path() / "Voro");
  EXPECT_TRUE(configure(host_).ok());
  EXPECT_TRUE(host_.engine);
}

TEST_F(ContextCommandsTest, WithoutPermissionNothingStartsAndCaptureWaits) {
  host_.granted = false;
  ASSERT_TRUE(configure(host_).ok());
  EXPECT_TRUE(host_.assistant.shown.empty());
  EXPECT_EQ(host_.degraded_events, 0);
  EXPECT_TRUE(host_.engine->capture_held());
  EXPECT_FALSE(running());
}

TEST_F(ContextCommandsTest, CaptureThatDoesNotWorkIsReportedEachTimeAndCaptureGoesOn) {
  host_.probe_works = false;
  ASSERT_TRUE(configure(host_).ok());
  ASSERT_TRUE(start_capture_if_permitted(host_).ok());
  EXPECT_EQ(host_.degraded_events, 2);
  EXPECT_TRUE(host_.engine->debug_status().degraded);
  EXPECT_EQ(host_.assistant.shown.back(), VoroState::Capturing);
}

// Re-checks of a granted permission come every few seconds while a settings page is open: a screen found readable
// is read again only after capture waited for the permission or the last check failed.
TEST_F(ContextCommandsTest, AReadableScreenIsCheckedAgainOnlyAfterAChange) {
  ASSERT_TRUE(configure(host_).ok());
  ASSERT_TRUE(start_capture_if_permitted(host_).ok());
  ASSERT_TRUE(start_capture_if_permitted(host_).ok());
  EXPECT_EQ(host_.probes, 1);

  host_.granted = false;
  ASSERT_TRUE(start_capture_if_permitted(host_).ok());
  host_.granted = true;
  ASSERT_TRUE(start_capture_if_permitted(host_).ok());
  EXPECT_EQ(host_.probes, 2);

  host_.probe_works = false;
  host_.granted = false;
  ASSERT_TRUE(start_capture_if_permitted(host_).ok());
  host_.granted = true;
  ASSERT_TRUE(start_capture_if_permitted(host_).ok());
  host_.probe_works = true;
  ASSERT_TRUE(start_capture_if_permitted(host_).ok());
  ASSERT_TRUE(start_capture_if_permitted(host_).ok());
  EXPECT_EQ(host_.probes, 4);
  EXPECT_EQ(host_.degraded_events, 1);
}

TEST_F(ContextCommandsTest, APermissionRefusedOnceCaptureStartedIsDegradedInTheEventAndTheStatus) {
  host_.next_grants = {true, false};
  ASSERT_TRUE(configure(host_).ok());
  EXPECT_EQ(host_.degraded_events, 1);
  EXPECT_TRUE(host_.engine->debug_status().degraded);
  EXPECT_TRUE(running());
  EXPECT_FALSE(host_.engine->capture_held());
}

TEST_F(ContextCommandsTest, SetCapturePaused) {
  ASSERT_TRUE(configure(host_).ok());
  auto& engine = *host_.engine;

  auto paused = set_capture_paused(host_, engine, true);
  ASSERT_TRUE(paused.ok());
  EXPECT_EQ(wire_name(paused.value()), "paused");
  EXPECT_TRUE(engine.user_paused());
  EXPECT_EQ(host_.assistant.shown.back(), VoroState::Paused);

  auto resumed = set_capture_paused(host_, engine, false);  // the engine is already running
  ASSERT_TRUE(resumed.ok());
  EXPECT_EQ(wire_name(resumed.value()), "capturing");
  EXPECT_FALSE(engine.capture_held());
  EXPECT_EQ(host_.assistant.shown.back(), VoroState::Capturing);
}

TEST_F(ContextCommandsTest, ResumingWithoutPermissionAnswersCapturingButStartsNothing) {
  host_.granted = false;
  ASSERT_TRUE(configure(host_).ok());
  auto& engine = *host_.engine;
  ASSERT_TRUE(set_capture_paused(host_, engine, true).ok());
  auto resumed = set_capture_paused(host_, engine, false);
  ASSERT_TRUE(resumed.ok());
  EXPECT_EQ(resumed.value(), VoroState::Capturing);
  EXPECT_FALSE(engine.user_paused());
  EXPECT_TRUE(engine.capture_held());
  EXPECT_FALSE(running());
}

TEST_F(ContextCommandsTest, APermissionRecheckKeepsTheUsersPause) {
  ASSERT_TRUE(configure(host_).ok());
  auto& engine = *host_.engine;
  ASSERT_TRUE(set_capture_paused(host_, engine, true).ok());
  ASSERT_TRUE(start_capture_if_permitted(host_).ok());
  EXPECT_TRUE(engine.user_paused());
  EXPECT_EQ(host_.assistant.shown.back(), VoroState::Paused);

  // A lost permission holds capture; finding it again lifts only that hold.
  host_.granted = false;
  ASSERT_TRUE(start_capture_if_permitted(host_).ok());
  ASSERT_TRUE(set_capture_paused(host_, engine, false).ok());
  EXPECT_TRUE(engine.capture_held());
  host_.granted = true;
  ASSERT_TRUE(start_capture_if_permitted(host_).ok());
  EXPECT_FALSE(engine.capture_held());
}

TEST_F(ContextCommandsTest, AFailedStateUpdateFailsTheCommandButKeepsThePause) {
  ASSERT_TRUE(configure(host_).ok());
  host_.assistant.failure = "the notch window is gone";
  auto paused = set_capture_paused(host_, *host_.engine, true);
  ASSERT_FALSE(paused.ok());
  EXPECT_EQ(paused.error(), "the notch window is gone");
  EXPECT_TRUE(host_.engine->user_paused());
}

TEST_F(ContextCommandsTest, WithoutTheNotchStateTheEngineStillStarts) {
  host_.notch_registered = false;
  ASSERT_TRUE(configure(host_).ok());
  EXPECT_TRUE(running());
  EXPECT_EQ(set_capture_paused(host_, *host_.engine, true).value(), VoroState::Paused);
}

TEST_F(ContextCommandsTest, ContextHistory) {
  host_.granted = false;
  ASSERT_TRUE(configure(host_).ok());
  auto& engine = *host_.engine;
  for (int i = 0; i < 25; ++i) {
    host_.desktop.a11y->set_text("Account notes number " + std::to_string(i) + std::string(200, '.'));
    ASSERT_TRUE(engine.capture_now({"com.example.crm", "CRM", "Deal " + std::to_string(i)}).value()) << i;
    host_.desktop.clock.advance(std::chrono::seconds(1));
  }
  const auto history = get_context_history(engine, std::nullopt).value();
  ASSERT_EQ(history.size(), 20U);
  EXPECT_EQ(history[0]["window_title"], "Deal 24");
  EXPECT_EQ(history[19]["window_title"], "Deal 5");
  EXPECT_EQ(history[0].begin().key(), "id");
  EXPECT_EQ(get_context_history(engine, 0).value(), nlohmann::ordered_json::array());
  EXPECT_EQ(get_context_history(engine, UINT64_MAX).value().size(), 25U);
  EXPECT_EQ(voro_context_debug(engine)["capture_count"], 25);
}

}  // namespace
}  // namespace voro::context
