#include "base/log.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace voro::log {
namespace {

// 2026-12-15T23:41:11.020547Z; in Kolkata (UTC+05:30) the wall clock already shows the 16th at 05:11.
constexpr std::chrono::microseconds kLateEvening{1'797'378'071'020'547};

TEST(LogFormat, StampsTheTimeInUtcWhateverTheLocalZone) {
  voro::testing::ScopedTimeZone kolkata("IST-5:30");
  const std::chrono::system_clock::time_point at(kLateEvening);
  EXPECT_EQ(format_record(at, Level::Warn, "voro_desktop_lib::notch", "two\nlines", {{"error", "gone"}}),
            "2026-12-15T23:41:11.020547Z  WARN voro_desktop_lib::notch: two\\nlines error=gone\n");
}

// Threads log from the moment they start, some before the logger is chosen, and some still while the process
// exits (detached ones, and the runtime's). Neither may read a logger being set or one the exit has destroyed.
TEST(LogLifetime, ThreadsLogWhileTheLoggerIsChosenAndWhileTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> logged_after_init{false};
        std::thread([&logged_after_init] {
          for (;;) {
            // Trace is below the default filter: the filter is read and nothing is written.
            record(Level::Trace, "voro_desktop_lib::lifetime", "still here");
            if (enabled(Level::Error, "voro_desktop_lib::lifetime")) logged_after_init = true;
          }
        }).detach();
        init();
        while (!logged_after_init) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace voro::log
