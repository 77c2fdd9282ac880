#include "base/log.h"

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

}  // namespace
}  // namespace voro::log
