#include "platform/linux/atspi_focused_element.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "dictation/focus.h"
#include "support/test_paths.h"

namespace voro::platform::linux_adapter {
namespace {

using namespace std::chrono_literals;

// The text-fields window, driven a line at a time over its standard input and output.
class FieldsWindow {
 public:
  FieldsWindow() {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    const std::string program = voro::testing::test_path_text(VORO_TEXT_FIELDS_WINDOW);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
  }
  ~FieldsWindow() {
    if (pid_ <= 0) return;
    ::close(input_);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::close(output_);
  }

  // Sends a command; the window's next line.
  std::string ask(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    return next_line();
  }

  std::string next_line() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{output_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char c = 0;
      if (::read(output_, &c, 1) != 1) return line;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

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
