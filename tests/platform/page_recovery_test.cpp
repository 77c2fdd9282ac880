// A window whose web process ended: loaded again, or, when it ends again at once, a notice instead of a loop.

#include <gtest/gtest.h>

#include <vector>

#include "platform/desktop/page_recovery.h"

namespace voro::platform::desktop {
namespace {

using namespace std::chrono_literals;

TEST(PageRecovery, ReloadsOnceThenSaysSoWhenThePageEndsAgainAtOnce) {
  struct Row {
    const char* what;
    WebProcessEnd end;
    bool page_loaded;
    std::chrono::seconds after_previous;  // 0: no earlier end
    PageRecovery expected;
  };
  const std::vector<Row> rows = {
      {"a first crash reloads", WebProcessEnd::Crashed, true, 0s, PageRecovery::Reload},
      {"the memory limit reloads as well", WebProcessEnd::ExceededMemoryLimit, true, 0s, PageRecovery::Reload},
      {"a crash right after the reload says so", WebProcessEnd::Crashed, true, 2s, PageRecovery::SayStopped},
      {"just inside the window still counts as at once", WebProcessEnd::Crashed, true, 29s, PageRecovery::SayStopped},
      {"a crash long after the last one reloads", WebProcessEnd::Crashed, true, 30s, PageRecovery::Reload},
      {"an end we asked for does nothing", WebProcessEnd::EndedByUs, true, 0s, PageRecovery::Nothing},
      {"a page never loaded waits for its show", WebProcessEnd::Crashed, false, 0s, PageRecovery::Nothing},
  };
  const std::chrono::steady_clock::time_point start{100s};
  for (const auto& row : rows) {
    PageEnds ends;
    if (row.after_previous != 0s) ends.last = start;
    EXPECT_EQ(recover_page(ends, row.end, row.page_loaded, start + row.after_previous), row.expected) << row.what;
  }
}

TEST(PageRecovery, EndsThatDoNotCountLeaveTheHistoryAlone) {
  const std::chrono::steady_clock::time_point start{100s};
  PageEnds ends;
  EXPECT_EQ(recover_page(ends, WebProcessEnd::EndedByUs, true, start), PageRecovery::Nothing);
  EXPECT_EQ(recover_page(ends, WebProcessEnd::Crashed, false, start + 1s), PageRecovery::Nothing);
  EXPECT_EQ(recover_page(ends, WebProcessEnd::Crashed, true, start + 2s), PageRecovery::Reload);
  // Loop after loop: every end within the window of the one before keeps saying so.
  EXPECT_EQ(recover_page(ends, WebProcessEnd::Crashed, true, start + 3s), PageRecovery::SayStopped);
  EXPECT_EQ(recover_page(ends, WebProcessEnd::Crashed, true, start + 20s), PageRecovery::SayStopped);
  EXPECT_EQ(recover_page(ends, WebProcessEnd::Crashed, true, start + 60s), PageRecovery::Reload);
}

}  // namespace
}  // namespace voro::platform::desktop
