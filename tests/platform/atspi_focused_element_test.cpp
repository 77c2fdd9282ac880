#include "platform/linux/atspi_focused_element.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "actions/typing.h"
#include "base/clock.h"
#include "dictation/delivery.h"
#include "dictation/focus.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_workspace.h"
#include "platform/linux/xtest_key_strokes.h"
#include "support/child_process.h"
#include "support/fields_window.h"
#include "support/temp_dir.h"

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

  AccessibilityHelper helper{accessibility_helper_beside_program()};
  AtspiFocusedElement focused{helper};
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

// xterm offers no field over accessibility and pastes only the primary selection, with Shift+Insert. A dictation is
// left for it where that key pastes from, and the key the answer names puts the text on the xterm's line; a plan's
// paste step presses that key itself. The xterm runs `cat` on a raw terminal, so what it is given ends up in a file
// as it comes: a paste reaches it after the key, once the xterm has been given the selection.
class XtermTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VORO_TEST_ACCESSIBILITY_BUS") == nullptr) GTEST_SKIP() << "no accessibility bus";
    if (xterm.empty()) GTEST_SKIP() << "no xterm";
  }

  static std::string program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
      const std::size_t end = std::min(folders.find(':', start), folders.size());
      const auto candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
      start = end + 1;
    }
    return {};
  }

  // What `cat` has written once it holds `expected`, or when a generous deadline passes.
  std::string lines_when(const std::string& expected) {
    std::string text;
    for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(50ms)) {
      std::ifstream in(typed);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (text == expected) break;
    }
    return text;
  }

  const std::string xterm = program_on_path("xterm");
  voro::testing::TempDir folder;
  const std::filesystem::path typed = folder.path() / "typed";
};

TEST_F(XtermTest, ADictationLeftForItAndAPlansPasteStepLandOnItsLine) {
  voro::testing::ChildProcess terminal(
      {xterm, "-e", "/bin/sh", "-c", R"(stty raw -echo && : > "$0.ready" && exec cat > "$0")", typed.string()});
  X11Workspace workspace;
  const auto ready = [&] {
    if (!std::filesystem::exists(typed.string() + ".ready")) return false;
    static_cast<void>(workspace.activate("xterm"));
    const auto front = workspace.frontmost_application();
    return front && front->bundle_id == "xterm";
  };
  for (auto deadline = std::chrono::steady_clock::now() + 60s; !ready() && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(100ms)) {
  }
  ASSERT_TRUE(ready());

  fake::FakeAccessibility accessibility;
  accessibility.set_trusted(true);
  AccessibilityHelper helper(accessibility_helper_beside_program());
  AtspiFocusedElement focused(helper);
  X11Clipboard clipboard;
  XTestKeyStrokes keys;
  dictation::FocusProbe probe(workspace, focused, [] { return false; });
  // As the program wires them: every paste presses the key of the application in front.
  dictation::DictationPorts ports{
      accessibility, probe,
      actions::InputPorts{clipboard, keys, system_clock(), [&probe] { return probe.frontmost_paste_key(); }},
      dictation::start_detached_thread};
  dictation::DictationSession session;
  const std::string id = session.current_or_capture_target(ports).session_id;
  const auto target = dictation::voro_dictation_target(ports, session, id);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->app_name, "XTerm");

  const auto delivered = dictation::deliver_text(ports, session, id, "Send the deck to Dana.", false);
  ASSERT_TRUE(delivered) << delivered.error();
  EXPECT_EQ(nlohmann::json::parse(dictation::to_json(*delivered).dump()),
            (nlohmann::json{{"delivery", "clipboard"},
                            {"reason", "field_unreadable"},
                            {"appKind", "terminal"},
                            {"pasteKey", "shift_insert"}}));
  // The user presses the key the pill names.
  ASSERT_TRUE(keys.press(EditingKey::kInsert, {.shift = true}));
  EXPECT_EQ(lines_when("Send the deck to Dana."), "Send the deck to Dana.");

  const auto pasted = actions::paste(ports.input, {{"text", "git status"}});
  ASSERT_TRUE(pasted) << pasted.error().text();
  EXPECT_EQ(*pasted, "Pasted 10 chars");
  EXPECT_EQ(lines_when("Send the deck to Dana.git status"), "Send the deck to Dana.git status");
}

}  // namespace
}  // namespace voro::platform::linux_adapter
