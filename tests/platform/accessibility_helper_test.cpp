// The program's side of the accessibility helper against helpers that misbehave: stand-ins that answer what no
// helper means, never answer, answer without end or end at once, a helper that is not there, and the real helper on a desktop with no
// accessibility bus. A question never costs more than its limit, and what the helper did is told apart.

#include "platform/linux/accessibility_helper.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/subprocess.h"
#include "support/sound_server_daemon.h"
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

// A stand-in that answers every question it reads (after `before_first`, a command run before it reads the first),
// and at its first start stops answering at question `hangs_at` (0: never).
std::string answering(const std::string& starts, int hangs_at, const std::string& before_first = ":") {
  return "echo $$ >> " + starts + "\nstart=$(wc -l < " + starts + ")\n" + before_first + "\nn=0\n"
         "while read question; do\n"
         "  n=$((n + 1))\n"
         "  [ \"$start\" = 1 ] && [ \"$n\" = " + std::to_string(hangs_at) + " ] && exec sleep 60\n"
         "  id=$(echo \"$question\" | sed 's/^{\"id\":\\([0-9]*\\).*/\\1/')\n"
         "  echo \"{\\\"id\\\":$id,\\\"outcome\\\":\\\"answered\\\"}\"\n"
         "done";
}

std::string first_line(const std::string& path) {
  std::string line;
  std::getline(std::ifstream(path), line);
  return line;
}

// A helper that answered and then does not answer in time (stuck in the library, or stopped) is killed and reaped
// at once, and the next question starts a new one, which answers.
TEST(AccessibilityHelperTest, AHelperThatMissesItsDeadlineIsReplacedForTheNextQuestion) {
  voro::testing::TempDir folder;
  const std::string starts = (folder.path() / "starts").string();
  AccessibilityHelper helper(stand_in(folder.path(), "hangs-at-the-second", answering(starts, 2)));
  EXPECT_EQ(helper.ask(ReadFocusedField{1}, 20s).asked, Asked::Answered);
  EXPECT_EQ(helper.ask(ReadFocusedField{1}, 200ms).asked, Asked::Unanswered);
  EXPECT_TRUE(helper.unanswered());
  const std::string first = first_line(starts);
  ASSERT_FALSE(first.empty());
  // Reaped, not only killed: a zombie keeps its entry in /proc.
  EXPECT_TRUE(voro::testing::eventually([&] { return !std::filesystem::exists("/proc/" + first); }));

  EXPECT_EQ(helper.ask(ReadFocusedField{1}, 20s).asked, Asked::Answered);
  EXPECT_FALSE(helper.unanswered());
  EXPECT_FALSE(helper.lost());
  const auto second = helper.pid();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(std::to_string(*second), first);
}

// A helper slow to start (the library's set-up, its first connection) misses its first deadline without being
// ended for it: it answers the next question.
TEST(AccessibilityHelperTest, AHelperStillStartingIsGivenItsAllowance) {
  voro::testing::TempDir folder;
  const std::string starts = (folder.path() / "starts").string();
  AccessibilityHelper helper(stand_in(folder.path(), "slow-to-start", answering(starts, 0, "sleep 1")));
  EXPECT_EQ(helper.ask(ReadFocusedField{1}, 100ms).asked, Asked::Unanswered);
  EXPECT_EQ(helper.ask(ReadFocusedField{1}, 20s).asked, Asked::Answered);
  const auto pid = helper.pid();
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(std::to_string(*pid), first_line(starts));
}

// Lines are bounded both ways: a question longer than a line may be is not asked (and starts no helper), an
// answer that grows past it ends its helper, and the real helper ends, saying why, on a question that does.
TEST(AccessibilityHelperTest, LinesLongerThanTheLimitAreRefusedOnBothSides) {
  voro::testing::TempDir folder;
  const std::string starts = (folder.path() / "starts").string();
  AccessibilityHelper refused(stand_in(folder.path(), "counts", "echo started >> " + starts + "\nexec sleep 60"));
  const std::string long_text(kMostHelperLineBytes, 'a');
  EXPECT_EQ(refused.ask(EditFocusedField{1, 0, long_text, "b"}, 20s).asked, Asked::TooLarge);
  EXPECT_FALSE(std::filesystem::exists(starts));

  AccessibilityHelper flooded(stand_in(folder.path(), "floods",
                                       "read question\nexec tr '\\0' a < /dev/zero"));
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(flooded.ask(ReadFocusedField{1}, 20s).asked, Asked::Lost);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);

  const auto real = start_connected_program({accessibility_helper_beside_program().string()});
  ASSERT_TRUE(real);
  const std::string over(kMostHelperLineBytes + 1, 'q');
  for (std::string_view left(over); !left.empty();) {
    const auto sent = ::send(real->socket, left.data(), left.size(), MSG_NOSIGNAL);
    if (sent <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(sent));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(real->pid, &status, 0), real->pid);
  ::close(real->socket);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

// What one side reads is cut into lines of at most the limit: a line of the limit is taken whole, with the lines
// before it in the same read, and a longer one, finished or not, ends the reading.
TEST(HelperLinesTest, TakesLinesUpToTheLimit) {
  const std::string most(kMostHelperLineBytes, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
    bool too_long;
  };
  const Case cases[] = {
      {"lines across reads", {"a\nb", "c\n", "\n"}, {"a", "bc", ""}, false},
      {"a line of the limit", {most.substr(0, 10), most.substr(10) + "\n"}, {most}, false},
      {"one byte more, finished", {"ok\n" + most + "y\n"}, {"ok"}, true},
      {"one byte more, unfinished", {most, "y"}, {}, true},
      {"nothing after a line too long", {most + "y", "\nlater\n"}, {}, true},
  };
  for (const auto& [name, reads, expected, too_long] : cases) {
    SCOPED_TRACE(name);
    HelperLines lines;
    std::vector<std::string> taken;
    for (const auto& read : reads) {
      for (auto& line : lines.add(read)) taken.push_back(std::move(line));
    }
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(lines.too_long(), too_long);
  }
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
