// The program's side of the accessibility helper against helpers that misbehave: stand-ins that answer what no
// helper means, never answer, or end at once, a helper that is not there, and the real helper on a desktop with no
// accessibility bus. A question never costs more than its limit, and what the helper did is told apart.

#include "platform/linux/accessibility_helper.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace voro::platform::linux_adapter {
namespace {

using namespace std::chrono_literals;
using voro::testing::ScopedEnv;

// A stand-in helper: a shell script with `body`, made executable in `folder`. What keeps it running is exec'd, so
// that it stays one process, as the helper is.
std::filesystem::path stand_in(const std::filesystem::path& folder, const std::string& name, const std::string& body) {
  const auto path = folder / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0700);
  return path;
}

// Every answer the reader could make of a helper that is not ours to trust: each question ends lost, within its
// limit, and the next one starts the helper again.
TEST(AccessibilityHelperTest, AHelperThatEndsOrAnswersNonsenseLosesTheQuestionAndIsStartedAgain) {
  voro::testing::TempDir folder;
  const std::string starts = (folder.path() / "starts").string();
  struct Case {
    const char* helper;
    std::string body;
  };
  const Case cases[] = {
      {"ends-at-once", "echo started >> " + starts},
      {"answers-nonsense", "echo started >> " + starts + "\nread question\necho 'not a record'\nexec sleep 60"},
      {"answers-another-record", "echo started >> " + starts + "\nread question\necho '{\"outcome\":7}'\nexec sleep 60"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove(starts);
    AccessibilityHelper helper(stand_in(folder.path(), name, body));
    for (int question = 0; question < 2; ++question) {
      const auto began = std::chrono::steady_clock::now();
      EXPECT_EQ(helper.ask(ReadFocusedField{1}, 20s).asked, Asked::Lost);
      EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
      EXPECT_TRUE(helper.lost());
    }
    std::ifstream lines(starts);
    int started = 0;
    for (std::string line; std::getline(lines, line);) ++started;
    EXPECT_EQ(started, 2);
  }
  AccessibilityHelper missing(folder.path() / "not-there");
  EXPECT_EQ(missing.ask(ReadFocusedField{1}, 1s).asked, Asked::Lost);
}

// A helper stuck on a question is not asked more while it is: later questions answer at once.
TEST(AccessibilityHelperTest, AQuestionLeftUnansweredMakesTheNextAnswerAtOnce) {
  voro::testing::TempDir folder;
  AccessibilityHelper helper(stand_in(folder.path(), "stuck", "read question\nexec sleep 60"));
  EXPECT_EQ(helper.ask(ReadFocusedField{1}, 100ms).asked, Asked::Unanswered);
  EXPECT_TRUE(helper.unanswered());
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(helper.ask(ReadFocusedField{1}, 20s).asked, Asked::Unanswered);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
}

// The real helper where no accessibility bus answers: every question says so, and nothing counts as lost.
TEST(AccessibilityHelperTest, WithoutABusTheHelperSaysSo) {
  voro::testing::TempDir folder;
  const ScopedEnv nowhere("AT_SPI_BUS_ADDRESS", "unix:path=" + (folder.path() / "bus").string());
  AccessibilityHelper helper(accessibility_helper_beside_program());
  EXPECT_EQ(helper.ask(ReadFocusedField{1}, 20s).asked, Asked::NoBus);
  EXPECT_EQ(helper.ask(ClickControl{"Notes", ElementKind::kButton, "Save"}, 20s).asked, Asked::NoBus);
  EXPECT_FALSE(helper.lost());
  EXPECT_FALSE(helper.unanswered());
}

}  // namespace
}  // namespace voro::platform::linux_adapter
