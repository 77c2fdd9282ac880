#include "crm/chat_window.h"

#include <gmock/gmock.h>

#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/log.h"
#include "crm/crm_fixture.h"
#include "feature_flags/feature_flags.h"
#include "support/contract_case.h"
#include "support/temp_dir.h"

namespace voro::crm {
namespace {

using platform::MonitorInfo;
using platform::PhysicalPosition;
using platform::PhysicalSize;

TEST(ChatWindowPlacement, CentresInLogicalPointsOnTheChosenMonitor) {
  struct Case {
    std::string name;
    MonitorInfo monitor;
    PhysicalSize window;
    PhysicalPosition expected;  // pixels
  };
  const Case cases[] = {
      {"scale 2: 556 x 191 points", {"m", {0, 0}, {3024, 1964}, 2.0}, {800, 1200}, {1112, 382}},
      {"larger than the monitor: 0 on that axis", {"m", {0, 0}, {1920, 1080}, 1.0}, {2000, 600}, {0, 240}},
      {"a primary monitor right of another", {"m", {1920, 0}, {1920, 1080}, 1.0}, {800, 600}, {2480, 240}},
      {"halves round away from zero", {"m", {0, 0}, {1001, 1000}, 1.0}, {100, 100}, {451, 450}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(centred_position(c.monitor, c.window), c.expected);
  }
}

class ChatWindowTest : public CrmTest {
 public:
  ChatWindowTest() {
    webapp::WindowDeclaration chat;
    chat.label = kChatWindowLabel;
    chat.inner_size = {800, 1200};
    (void)windows().create(chat);
    windows().primary = MonitorInfo{"p", {0, 0}, {3024, 1964}, 2.0};
    services::set_enabled({std::string(services::kChatWindowFlag)});
    take_calls();
  }
  ~ChatWindowTest() override { services::set_enabled({}); }
};

TEST_F(ChatWindowTest, ToggleOpensCentredThenHidesWithoutMoving) {
  EXPECT_EQ(nlohmann::json::parse(call("chat_toggle")),
            testing::contract_case("commands/chat_toggle.json", "toggled").at("result"));
  EXPECT_THAT(take_calls(),
              ::testing::ElementsAre("set_position chat 1112,382", "show chat", "focus chat"));
  EXPECT_EQ(call("chat_toggle"), "null");
  EXPECT_THAT(take_calls(), ::testing::ElementsAre("hide chat"));
}

TEST_F(ChatWindowTest, MonitorChoiceAndFailures) {
  windows().primary.reset();
  windows().monitor = MonitorInfo{"c", {0, 0}, {1000, 1000}, 1.0};
  EXPECT_EQ(call("chat_open"), "null");
  EXPECT_THAT(take_calls(), ::testing::ElementsAre("set_position chat 100,0", "show chat", "focus chat"));

  windows().monitor.reset();  // no monitor known: shown where it is
  EXPECT_EQ(call("chat_open"), "null");
  EXPECT_THAT(take_calls(), ::testing::ElementsAre("show chat", "focus chat"));

  windows().failures["primary_monitor"] = "display gone";
  EXPECT_EQ(call("chat_open"), "error: \"display gone\"");
  windows().failures = {{"show", "cannot show"}};
  windows().primary = MonitorInfo{"p", {0, 0}, {3024, 1964}, 2.0};
  EXPECT_EQ(call("chat_open"), "error: \"cannot show\"");
  EXPECT_THAT(take_calls(), ::testing::ElementsAre("set_position chat 1112,382"));  // moved, not shown
}

TEST_F(ChatWindowTest, WithoutTheFeatureNothingIsTouched) {
  services::set_enabled({});
  EXPECT_EQ(call("chat_open"), "null");
  EXPECT_EQ(call("chat_toggle"), "null");
  EXPECT_THAT(take_calls(), ::testing::IsEmpty());
}

TEST_F(CrmTest, UiLogWritesOneRecordWhateverTheText) {
  testing::TempDir data;
  testing::ScopedEnv data_home{"XDG_DATA_HOME", data.path().string()};
  log::init();
  EXPECT_EQ(call("ui_log", {{"scope", "t"}, {"message", "a\nb 2026-01-01T00:00:00Z  INFO forged"}}), "null");
  EXPECT_EQ(call("ui_log", {{"scope", ""}, {"message", ""}}), "null");
  EXPECT_EQ(call("ui_log", {{"scope", "big"}, {"message", std::string(1 << 20, 'x')}}), "null");
  const std::string log = read_file(app_support_path("voro.log")).value_or("");
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(log.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_THAT(lines[0], ::testing::EndsWith(
                            "INFO voro_desktop_lib::home: ui scope=t message=a\\nb 2026-01-01T00:00:00Z  INFO forged"));
  EXPECT_THAT(lines[1], ::testing::EndsWith("ui scope= message="));
  EXPECT_EQ(lines[2].size() - lines[2].find("message=") - 8, 1U << 20);
}

}  // namespace
}  // namespace voro::crm
