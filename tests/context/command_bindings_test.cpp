#include "context/command_bindings.h"

#include <gtest/gtest.h>

#include "context/capture_host.h"
#include "context/commands.h"
#include "platform/fake/fake_screen_capture.h"
#include "platform/fake/fake_window_list.h"
#include "support/contract_case.h"
#include "engine_fixture.h"
#include "support/command_probe.h"
#include "support/temp_dir.h"

namespace voro::context {
namespace {

class ContextBindingsTest : public ::testing::Test {
 protected:
  ContextBindingsTest() { register_context_commands(probe.commands); }

  voro::testing::CommandProbe probe;
};

TEST_F(ContextBindingsTest, TheHandleIsLookedUpBeforeTheLimit) {
  EXPECT_EQ(probe.call("get_context_history", nlohmann::json{{"limit", -1}}),
            "error: \"state not managed for field `context` on command `get_context_history`. The state must be "
            "registered with the application before this command is used.\"");
  EXPECT_EQ(probe.call("voro_context_debug"),
            "error: \"state not managed for field `context` on command `voro_context_debug`. The state must be "
            "registered with the application before this command is used.\"");
  // A handle without an engine shows that the limit is refused before the engine is asked.
  probe.app.states.emplace<ContextHandle>();
  EXPECT_EQ(probe.call("get_context_history", nlohmann::json{{"limit", -1}}),
            "error: \"invalid args `limit` for command `get_context_history`: invalid value: integer `-1`, expected "
            "u64\"");
}

TEST_F(ContextBindingsTest, HistoryAnswersRecordsInTheirOwnKeyOrder) {
  voro::testing::TempDir dir;
  testing::FakeDesktop desktop;
  auto engine = ContextEngine::open(dir.path() / "context.db", desktop.setup());
  ASSERT_TRUE(engine.ok());
  probe.app.states.manage(std::make_shared<ContextHandle>(ContextHandle{engine.value()}));
  desktop.a11y->set_text("Renewal notes for the account" + std::string(200, '.'));
  ASSERT_TRUE((*engine)->capture_now({"com.example.crm", "CRM", "Deal 1"}).value());

  const std::string history = probe.call("get_context_history", nlohmann::json{{"limit", nullptr}});
  EXPECT_EQ(history.rfind("[{\"id\":", 0), 0U) << history;
  EXPECT_EQ(probe.call("get_context_history", nlohmann::json{{"limit", 0}}), "[]");
  EXPECT_EQ(probe.call("voro_context_debug").rfind("{\"degraded\":false,\"capture_count\":1,", 0), 0U);
}

TEST_F(ContextBindingsTest, PausingAnswersTheNewStateWithoutAScreen) {
  voro::testing::TempDir data;
  voro::testing::ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
  auto windows = std::make_shared<platform::fake::FakeWindowList>();
  auto screen = std::make_shared<platform::fake::FakeScreenCapture>();
  screen->set_available(false);
  const auto host = install_capture_host(probe.app, {.windows = windows, .screen = screen, .ocr_helper = "",
                                                     .assistant_state = {}});
  ASSERT_TRUE(configure(*host));
  for (const char* name : {"paused", "capturing"}) {
    const auto fixture = voro::testing::contract_case("commands/set_capture_paused.json", name);
    EXPECT_EQ(probe.call("set_capture_paused", fixture.at("args")), fixture.at("result").dump()) << name;
  }
  EXPECT_EQ(probe.call("get_context_history", nlohmann::json{{"limit", 0}}), "[]");
}

}  // namespace
}  // namespace voro::context
