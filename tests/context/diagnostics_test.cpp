#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/clock.h"
#include "context/diagnostics.h"

namespace voro::context {
namespace {

using std::chrono::milliseconds;

TEST(EngineDiagnostics, KeepsTheTwentyNewestNewestFirst) {
  ManualClock clock;
  EngineDiagnostics diagnostics(clock);
  for (int i = 1; i <= 21; ++i) {
    diagnostics.record("App " + std::to_string(i), "t", 0, 0, CaptureDecision::Stored, milliseconds(0));
  }
  EXPECT_TRUE(diagnostics.recent(0).empty());
  const auto recent = diagnostics.recent(20);
  ASSERT_EQ(recent.size(), 20U);
  EXPECT_EQ(recent.front().app_name, "App 21");
  EXPECT_EQ(recent.back().app_name, "App 2");
  EXPECT_EQ(diagnostics.recent(100).size(), 20U);
}

TEST(EngineDiagnostics, EntriesCarryTheirLengthsTimesAndDecisionNames) {
  ManualClock clock;
  EngineDiagnostics diagnostics(clock);
  diagnostics.record("Mail", "Inbox \xff", 12, 34, CaptureDecision::OcrQueued, std::chrono::microseconds(2'999));
  clock.advance(milliseconds(1'500));
  const auto recent = diagnostics.recent(1);
  ASSERT_EQ(recent.size(), 1U);
  EXPECT_EQ(to_json(recent[0]).dump(),
            R"({"app_name":"Mail","window_title":"Inbox )"
            "\xEF\xBF\xBD"
            R"(","a11y_len":12,"ocr_len":34,"decision":"ocr_queued","elapsed_ms":2,"ago_ms":1500})");

  const std::pair<CaptureDecision, const char*> names[] = {
      {CaptureDecision::Stored, "stored"},       {CaptureDecision::DedupPhash, "dedup_phash"},
      {CaptureDecision::Empty, "empty"},         {CaptureDecision::Blocked, "blocked"},
      {CaptureDecision::MinInterval, "min_interval"}, {CaptureDecision::OcrQueued, "ocr_queued"},
  };
  for (const auto& [decision, name] : names) EXPECT_EQ(decision_name(decision), name);
}

TEST(EngineDiagnostics, DegradedStaysSetAndShowsInTheStatus) {
  EngineDiagnostics diagnostics;
  EXPECT_FALSE(diagnostics.degraded());
  mark_screen_recording_degraded(&diagnostics, "Screen Recording probe failed");
  mark_screen_recording_degraded(nullptr, "logged at most once");
  EXPECT_TRUE(diagnostics.degraded());
  EXPECT_EQ(to_json(ContextDebugStatus{{}, 3, true}).dump(), R"({"degraded":true,"capture_count":3,"recent":[]})");
}

}  // namespace
}  // namespace voro::context
