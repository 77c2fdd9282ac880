#include "platform/linux/atspi_focused_element.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "dictation/focus.h"
#include "support/fields_window.h"

namespace voro::platform::linux_adapter {
namespace {

using namespace std::chrono_literals;
using voro::testing::FieldsWindow;

class AtspiFocusedElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VORO_TEST_ACCESSIBILITY_BUS") == nullptr) GTEST_SKIP() << "no accessibility bus";
  }

  // Reads the focused element until `done` holds; accessibility events reach us on their own time.
  std::optional<FocusFields> read_until(const std::function<bool(const FocusFields&)>& done) {
    std::optional<FocusFields> fields;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      fields = focused.read();
      if (fields && done(*fields)) return fields;
      std::this_thread::sleep_for(50ms);
    }
    return fields;
  }

  AtspiFocusedElement focused;
};

TEST_F(AtspiFocusedElementTest, TextFieldsGiveRoleSettableFlagAndASignatureThatSurvivesTyping) {
  FieldsWindow window;
  ASSERT_EQ(window.next_line(), "ready");
  const struct {
    const char* field;
    const char* role;
    const char* subrole;
  } cases[] = {
      {"entry", "AXTextField", ""},
      {"password", "AXTextField", "AXSecureTextField"},
      {"view", "AXTextArea", ""},
  };
  std::set<std::string> signatures;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ASSERT_EQ(window.ask(std::string("focus ") + c.field), std::string("focused ") + c.field);
    const auto before = read_until([&](const FocusFields& f) { return f.role == c.role && f.subrole == c.subrole; });
    ASSERT_TRUE(before);
    EXPECT_EQ(before->role, c.role);
    EXPECT_EQ(before->subrole, c.subrole);
    EXPECT_EQ(before->window_title, "Fields");
    EXPECT_TRUE(before->value_settable);
    EXPECT_TRUE(before->enabled);
    const std::string signature = dictation::focus_signature(*before);
    ASSERT_EQ(signature.size(), 64U);

    ASSERT_EQ(window.ask("type hello"), "typed");
    const auto after = read_until([&](const FocusFields& f) { return f.value != before->value; });
    ASSERT_TRUE(after);
    if (c.subrole[0] == '\0') {
      EXPECT_EQ(after->value, "hello");
    }
    EXPECT_EQ(dictation::focus_signature(*after), signature);
    signatures.insert(signature);
  }
  EXPECT_EQ(signatures.size(), std::size(cases));
}

}  // namespace
}  // namespace voro::platform::linux_adapter
