#include "platform/linux/atspi_focused_element.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "dictation/delivery.h"
#include "dictation/focus.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_workspace.h"
#include "platform/linux/xtest_key_strokes.h"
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

// GTK 3's entries have no undo: a dictation is corrected and undone through the entry's own editing, and the
// entry holds exactly what the answers say.
TEST_F(AtspiFocusedElementTest, ADictationIntoAGtkEntryIsCorrectedAndUndoneInPlace) {
  FieldsWindow window;
  ASSERT_EQ(window.next_line(), "ready");
  ASSERT_EQ(window.ask("focus entry"), "focused entry");
  ASSERT_EQ(window.ask("type alpha beta "), "typed");
  const auto typed = read_until([](const FocusFields& f) { return f.value == "alpha beta "; });
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->insertion_offset, 11);

  fake::FakeAccessibility accessibility;
  accessibility.set_trusted(true);
  X11Workspace workspace;
  X11Clipboard clipboard;
  XTestKeyStrokes keys;
  dictation::FocusProbe probe(workspace, focused, [] { return false; });
  dictation::DictationPorts ports{accessibility, probe, actions::InputPorts{clipboard, keys, system_clock()},
                                  dictation::start_detached_thread};
  dictation::DictationSession session;
  // A session whose probe has answered, so that no probe outlives the test.
  const auto begin = [&] {
    const std::string id = session.current_or_capture_target(ports).session_id;
    static_cast<void>(dictation::voro_dictation_target(ports, session, id));
    return id;
  };
  const auto entry_text = [&](const std::string& expected) {
    for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(50ms)) {
      if (window.ask("text") == "text: " + expected) return true;
    }
    return false;
  };
  const auto delivered = dictation::deliver_text(ports, session, begin(), "été", false);
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->delivery, "inline");
  EXPECT_TRUE(entry_text("alpha beta été"));
  ASSERT_EQ(window.ask("type  delta"), "typed");
  const auto corrected = dictation::voro_dictation_replace_last(ports, session, begin(), "gamma");
  ASSERT_TRUE(corrected);
  EXPECT_EQ(corrected->delivery, "inline");
  EXPECT_TRUE(entry_text("alpha beta gamma delta"));
  EXPECT_EQ(*dictation::voro_dictation_undo(ports, session, begin()), true);
  EXPECT_TRUE(entry_text("alpha beta  delta"));
  EXPECT_EQ(*dictation::voro_dictation_undo(ports, session, begin()), false);
  EXPECT_TRUE(entry_text("alpha beta  delta"));
}

}  // namespace
}  // namespace voro::platform::linux_adapter
