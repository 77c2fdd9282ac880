// A window whose web process ended or hung: loaded again, or, when it ends again at once, a notice instead of a loop.

#include <gtest/gtest.h>

#include <vector>

#include "platform/desktop/page_recovery.h"

namespace voro::platform::desktop {
namespace {

using namespace std::chrono_literals;

TEST(PageRecovery, ReloadsOnceThenSaysSoWhenThePageEndsAgainAtOnce) {
  struct Row {
    const char* what;
    bool page_loaded;
    std::chrono::seconds after_previous;  // 0: no earlier end
    PageRecovery expected;
  };
  const std::vector<Row> rows = {
      {"a first end reloads", true, 0s, PageRecovery::Reload},
      {"an end right after the reload says so", true, 2s, PageRecovery::SayStopped},
      {"just inside the window still counts as at once", true, 29s, PageRecovery::SayStopped},
      {"an end long after the last one reloads", true, 30s, PageRecovery::Reload},
      {"a page never loaded waits for its show", false, 0s, PageRecovery::Nothing},
  };
  const std::chrono::steady_clock::time_point start{100s};
  for (const auto& row : rows) {
    PageEnds ends;
    if (row.after_previous != 0s) ends.last = start;
    EXPECT_EQ(recover_page(ends, row.page_loaded, start + row.after_previous), row.expected) << row.what;
  }
}

TEST(PageRecovery, EndsThatDoNotCountLeaveTheHistoryAlone) {
  const std::chrono::steady_clock::time_point start{100s};
  PageEnds ends;
  EXPECT_EQ(recover_page(ends, false, start + 1s), PageRecovery::Nothing);
  EXPECT_EQ(recover_page(ends, true, start + 2s), PageRecovery::Reload);
  // Loop after loop: every end within the window of the one before keeps saying so.
  EXPECT_EQ(recover_page(ends, true, start + 3s), PageRecovery::SayStopped);
  EXPECT_EQ(recover_page(ends, true, start + 20s), PageRecovery::SayStopped);
  EXPECT_EQ(recover_page(ends, true, start + 60s), PageRecovery::Reload);
}

// A page that answers is asked again at the next check once something reached it, and only now and then while
// nothing does; one whose question waits is hung once it waited kPageHungAfter, however many checks came meanwhile.
TEST(PageRecovery, APageIsHungOnceItsQuestionWaitedTheLimit) {
  enum class After : std::uint8_t { Nothing, Answered, AnsweredAndReached };
  struct Row {
    const char* what;
    std::vector<std::chrono::seconds> checks;  // after the first, each from the start
    After after_first;
    PageCheckStep last;
  };
  const std::vector<Row> rows = {
      {"the first check asks", {0s}, After::Nothing, PageCheckStep::Ask},
      {"a question that waits a moment is waited for", {0s, 5s}, After::Nothing, PageCheckStep::Wait},
      {"just inside the limit still waits", {0s, 9s}, After::Nothing, PageCheckStep::Wait},
      {"a question unanswered for the limit is a hang", {0s, 5s, 10s}, After::Nothing, PageCheckStep::Hung},
      {"a page reached since its answer is asked at the next check", {0s, 5s}, After::AnsweredAndReached,
       PageCheckStep::Ask},
      {"a page nothing reached since its answer is left alone", {0s, 5s, 59s}, After::Answered, PageCheckStep::Quiet},
      {"a page nothing reached is asked again after the rest's interval", {0s, 30s, 60s}, After::Answered,
       PageCheckStep::Ask},
  };
  const std::chrono::steady_clock::time_point start{100s};
  for (const auto& row : rows) {
    PageCheck check;
    PageCheckStep step{};
    for (std::size_t i = 0; i < row.checks.size(); ++i) {
      step = check_page(check, start + row.checks[i]);
      if (i == 0 && row.after_first != After::Nothing) check.asked.reset();
      if (i == 0 && row.after_first == After::AnsweredAndReached) check.reached = true;
    }
    EXPECT_EQ(step, row.last) << row.what;
  }
  // The new question's wait starts when it is asked, not at the first one.
  PageCheck check;
  EXPECT_EQ(check_page(check, start), PageCheckStep::Ask);
  check.asked.reset();
  check.reached = true;
  EXPECT_EQ(check_page(check, start + 8s), PageCheckStep::Ask);
  EXPECT_EQ(check_page(check, start + 12s), PageCheckStep::Wait);
  EXPECT_EQ(check_page(check, start + 18s), PageCheckStep::Hung);
}

}  // namespace
}  // namespace voro::platform::desktop
