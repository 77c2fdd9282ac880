#include "calls/restart_suppression.h"

#include <gtest/gtest.h>

namespace voro::calls {
namespace {

using std::chrono::seconds;

TEST(NormalizeMeetingUrlTest, DropsCaseBlanksQueryFragmentAndTrailingSlashes) {
  EXPECT_EQ(normalize_meeting_url("  HTTPS://Meet.Google.com/ABC-defg-hij//?authuser=1#top \n"),
            "https://meet.google.com/abc-defg-hij");
  EXPECT_EQ(normalize_meeting_url("https://zoom.us/j/1#x?y"), "https://zoom.us/j/1");
  EXPECT_EQ(normalize_meeting_url("///"), "");
}

TEST(ShouldSuppressRestartTest, HoldThenPlatformThenLink) {
  const std::chrono::steady_clock::time_point ended{seconds(100)};
  CallState suppression;
  suppression.suppress_platform = CallPlatform::Meet;
  suppression.suppress_url = "https://meet.google.com/abc-defg-hij";
  suppression.suppress_until = ended + seconds(12);

  const MeetingSignal no_link{CallPlatform::Zoom, std::nullopt, std::nullopt};
  const MeetingSignal same{CallPlatform::Meet, "https://MEET.google.com/abc-defg-hij/", std::nullopt};
  const MeetingSignal other{CallPlatform::Meet, "https://meet.google.com/xyz-abcd-efg", std::nullopt};

  const auto during = ended + seconds(1);
  const auto after = ended + seconds(12);
  EXPECT_TRUE(should_suppress_restart(during, suppression, std::nullopt, std::nullopt));
  EXPECT_TRUE(should_suppress_restart(during, suppression, no_link, std::nullopt));
  EXPECT_TRUE(should_suppress_restart(during, suppression, same, std::nullopt));
  EXPECT_FALSE(should_suppress_restart(during, suppression, other, std::nullopt));

  EXPECT_FALSE(should_suppress_restart(after, suppression, no_link, std::nullopt));
  EXPECT_TRUE(should_suppress_restart(after, suppression, no_link, CallPlatform::Meet));
  EXPECT_TRUE(should_suppress_restart(after, suppression, same, std::nullopt));
  EXPECT_FALSE(should_suppress_restart(after, suppression, other, std::nullopt));

  EXPECT_FALSE(should_suppress_restart(after, CallState{}, same, CallPlatform::Meet));
}

}  // namespace
}  // namespace voro::calls
