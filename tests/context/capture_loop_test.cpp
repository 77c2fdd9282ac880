#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "context/capture_loop.h"
#include "context/fake/fake_extractors.h"
#include "mail_window.h"
#include "platform/fake/fake_window_list.h"
#include "support/temp_dir.h"

namespace voro::context {
namespace {

using platform::ForegroundApp;
using testing::kMail;

const ForegroundApp kNotes{"com.example.notes", "Notes", "Ideas"};

class CaptureLoopTest : public ::testing::Test {
 protected:
  CaptureLoop make_loop(std::size_t queue_capacity = 100) {
    queue_ = std::make_shared<fake::FakeOcrQueue>(queue_capacity);
    return CaptureLoop(CaptureLoopParts{db_, Blocklist::with_defaults(), pause_, monitor_, a11y_, diagnostics_, queue_,
                                        last_capture_},
                       clock_);
  }
  // One poll period passes, then the loop runs its round.
  void round(CaptureLoop& loop) {
    clock_.advance(kPollPeriod);
    loop.tick();
  }
  std::vector<std::string> decisions() const {
    std::vector<std::string> names;
    for (const auto& entry : diagnostics_->recent(EngineDiagnostics::kCapacity)) {
      names.insert(names.begin(), std::string(decision_name(entry.decision)));
    }
    return names;
  }
  // The rounds (counted from 1) in which a capture was handed to OCR, with `window_at(round)` in front.
  std::vector<int> capture_rounds(CaptureLoop& loop, int rounds, const std::function<ForegroundApp(int)>& window_at) {
    std::vector<int> captured;
    for (int i = 1; i <= rounds; ++i) {
      windows_.show(window_at(i));
      const auto before = queue_->jobs().size();
      round(loop);
      if (queue_->jobs().size() > before) captured.push_back(i);
    }
    return captured;
  }

  testing::TempDir dir_;
  ManualClock clock_;
  std::shared_ptr<CaptureDb> db_ = CaptureDb::open(dir_.path() / "context.db", clock_).value();
  std::shared_ptr<CapturePause> pause_ = std::make_shared<CapturePause>();
  platform::fake::FakeWindowList windows_;
  std::shared_ptr<platform::ForegroundMonitor> monitor_ =
      std::make_shared<platform::WindowListForegroundMonitor>(windows_);
  std::shared_ptr<fake::FakeExtractor> a11y_ = std::make_shared<fake::FakeExtractor>();
  std::shared_ptr<EngineDiagnostics> diagnostics_ = std::make_shared<EngineDiagnostics>(clock_);
  std::shared_ptr<LastCapture> last_capture_ = std::make_shared<LastCapture>(clock_);
  std::shared_ptr<fake::FakeOcrQueue> queue_;
};

TEST_F(CaptureLoopTest, ANewWindowIsQueuedForOcrOnceItHeldStillForARound) {
  auto loop = make_loop();
  windows_.show(kMail);
  round(loop);
  EXPECT_TRUE(decisions().empty());
  round(loop);
  EXPECT_EQ(decisions(), std::vector<std::string>{"ocr_queued"});
  const auto jobs = queue_->jobs();
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].bundle_id, kMail.bundle_id);
  EXPECT_EQ(jobs[0].app_name, kMail.app_name);
  EXPECT_EQ(jobs[0].window_title, kMail.window_title);
  EXPECT_EQ(jobs[0].a11y_text, std::nullopt);
  EXPECT_EQ(db_->count().value(), 0U);
}

TEST_F(CaptureLoopTest, AFullOcrQueueLeavesNothingToStore) {
  auto loop = make_loop(0);
  windows_.show(kMail);
  round(loop);
  round(loop);
  EXPECT_EQ(decisions(), std::vector<std::string>{"empty"});
  EXPECT_EQ(db_->count().value(), 0U);
}

TEST_F(CaptureLoopTest, CaptureTimingScenarios) {
  struct Scenario {
    const char* name;
    std::function<ForegroundApp(int)> window_at;
    std::vector<int> captured;
  };
  const Scenario scenarios[] = {
      {"unchanged window: after it settles, then every 7 s from when it came to the front",
       [](int) { return kMail; }, {2, 8, 15}},
      {"a title change is captured but keeps the periodic timer",
       [](int i) { return i < 5 ? kMail : ForegroundApp{kMail.bundle_id, kMail.app_name, "Sent"}; }, {2, 6, 8, 15}},
      {"an application switch restarts the periodic timer",
       [](int i) { return i < 5 ? kMail : kNotes; }, {2, 6, 12}},
      {"a title that changes at every poll never settles",
       [](int i) { return i < 10 ? ForegroundApp{kMail.bundle_id, kMail.app_name, std::to_string(i)} : kMail; }, {11}},
      {"a new application name alone is no change",
       [](int i) { return i < 5 ? kMail : ForegroundApp{kMail.bundle_id, "Mail Beta", kMail.window_title}; }, {2, 8}},
  };
  for (const auto& scenario : scenarios) {
    auto loop = make_loop();
    const int rounds = scenario.captured.back();
    EXPECT_EQ(capture_rounds(loop, rounds, scenario.window_at), scenario.captured) << scenario.name;
  }
}

TEST_F(CaptureLoopTest, NoForegroundApplicationMeansNoCapture) {
  auto loop = make_loop();
  windows_.set_frontmost(platform::FrontmostWindow{1, "", "Unnamed", "t"});  // no bundle id
  for (int i = 0; i < 10; ++i) round(loop);
  windows_.set_frontmost(std::nullopt);
  for (int i = 0; i < 10; ++i) round(loop);
  EXPECT_TRUE(decisions().empty());
}

TEST_F(CaptureLoopTest, PausingDropsThePendingChangeAndTheTimerCatchesUpAfterResume) {
  for (const bool permission : {false, true}) {
    const auto hold = [&](bool held) {
      if (permission) pause_->set_permission_stopped(held);
      else pause_->set_user_paused(held);
    };
    auto loop = make_loop();
    windows_.show(kMail);
    round(loop);  // pending
    hold(true);
    for (int i = 0; i < 8; ++i) round(loop);
    EXPECT_TRUE(queue_->jobs().empty());
    hold(false);
    round(loop);  // 9 s since the window came to the front: the periodic rule captures it
    EXPECT_EQ(queue_->jobs().size(), 1U);
  }
}

TEST_F(CaptureLoopTest, BlockedApplicationsAreNeverRead) {
  auto loop = make_loop();
  windows_.show({"com.example.vault", "1Password", "Vault"});
  round(loop);
  round(loop);
  EXPECT_EQ(decisions(), std::vector<std::string>{"blocked"});
  EXPECT_EQ(a11y_->calls(), 0U);
  EXPECT_TRUE(queue_->jobs().empty());
}

TEST_F(CaptureLoopTest, StoredCapturesAreKeptTwoHundredMillisecondsApart) {
  auto loop = make_loop();
  windows_.show(kMail);
  round(loop);
  clock_.advance(kPollPeriod);
  last_capture_->mark();  // the OCR worker has just stored a row
  loop.tick();
  EXPECT_EQ(decisions(), std::vector<std::string>{"min_interval"});
}

TEST_F(CaptureLoopTest, LongAccessibilityTextIsStoredWithoutOcrAndNotAgainWhileUnchanged) {
  auto loop = make_loop();
  const std::string text(300, 'a');
  a11y_->set_text(text);
  windows_.show(kNotes);
  for (int i = 0; i < 8; ++i) round(loop);
  EXPECT_EQ(decisions(), (std::vector<std::string>{"stored", "dedup_phash"}));
  EXPECT_TRUE(queue_->jobs().empty());
  const auto rows = db_->list_recent(5).value();
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].a11y_text, text);
  EXPECT_EQ(rows[0].app_name, "Notes");
}

TEST_F(CaptureLoopTest, ShortAccessibilityTextIsStoredAtOnceAndQueuedForOcr) {
  auto loop = make_loop();
  a11y_->set_text("A short accessibility text here");
  windows_.show(kMail);
  round(loop);
  round(loop);
  EXPECT_EQ(decisions(), std::vector<std::string>{"ocr_queued"});
  ASSERT_EQ(queue_->jobs().size(), 1U);
  EXPECT_EQ(queue_->jobs()[0].a11y_text, "A short accessibility text here");
  const auto rows = db_->list_recent(5).value();
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].a11y_text, "A short accessibility text here");
  EXPECT_EQ(diagnostics_->recent(1)[0].a11y_len, 31U);
}

}  // namespace
}  // namespace voro::context
