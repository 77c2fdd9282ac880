#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "context/engine.h"
#include "engine_fixture.h"
#include "mail_window.h"
#include "other_writer.h"
#include "support/temp_dir.h"

namespace voro::context {
namespace {

using std::chrono::milliseconds;
using testing::kMail;
using testing::kSeen;

class EngineTest : public ::testing::Test {
 protected:
  std::shared_ptr<ContextEngine> open_engine() { return ContextEngine::open(path_, desktop_.setup()).value(); }
  std::vector<std::string> decisions(ContextEngine& engine) {
    std::vector<std::string> names;
    for (const auto& entry : engine.debug_status().recent) names.insert(names.begin(), std::string(decision_name(entry.decision)));
    return names;
  }

  voro::testing::TempDir dir_;
  std::filesystem::path path_ = dir_.path() / "Voro" / "context.db";
  testing::FakeDesktop desktop_;
};

TEST_F(EngineTest, OpenReportsTheStoreError) {
  std::ofstream(dir_.path() / "Voro").close();
  auto engine = ContextEngine::open(path_, desktop_.setup());
  ASSERT_FALSE(engine.ok());
  EXPECT_EQ(engine.error().text(), "database: invalid path");
}

TEST_F(EngineTest, StartsOnce) {
  auto engine = open_engine();
  EXPECT_TRUE(engine->start().ok());
  auto again = engine->start();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text(), "engine already running");
}

// A draft reply captures on a thread answering the page: it waits only a moment for another program's write.
TEST_F(EngineTest, CaptureNowWaitsOnlyAMomentForAnotherProgramsWrite) {
  auto engine = open_engine();
  desktop_.ocr->set_text(kSeen);
  voro::testing::OtherWriter writer(path_);
  const auto start = desktop_.clock.now();
  auto captured = engine->capture_now(kMail);
  ASSERT_FALSE(captured.ok());
  EXPECT_EQ(captured.error().text(), "sqlite: database is locked");
  EXPECT_EQ(desktop_.clock.now() - start, kCommandLockWait);
}

TEST_F(EngineTest, CaptureNowReadsOcrAndStores) {
  auto engine = open_engine();
  desktop_.ocr->set_text(kSeen);
  const auto record = engine->capture_now(kMail).value();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->a11y_text, kSeen);
  EXPECT_EQ(engine->latest().value(), record);
  const auto status = engine->debug_status();
  ASSERT_EQ(status.recent.size(), 1U);
  EXPECT_EQ(status.recent[0].decision, CaptureDecision::Stored);
  EXPECT_EQ(status.recent[0].ocr_len, kSeen.size());
  EXPECT_EQ(status.capture_count, 1U);
}

TEST_F(EngineTest, CaptureNowDecisions) {
  auto engine = open_engine();
  desktop_.ocr->set_text(kSeen);
  ASSERT_TRUE(engine->capture_now(kMail).value());

  // Within 200 ms of its own last stored capture: nothing, not even a diagnostics entry.
  desktop_.ocr->set_text(kSeen + " and more");
  desktop_.clock.advance(milliseconds(199));
  EXPECT_FALSE(engine->capture_now(kMail).value());
  EXPECT_EQ(desktop_.ocr->calls(), 1U);

  desktop_.clock.advance(milliseconds(1));
  desktop_.ocr->set_text(kSeen);
  EXPECT_FALSE(engine->capture_now(kMail).value());  // duplicate
  desktop_.ocr->set_text("too short");
  EXPECT_FALSE(engine->capture_now(kMail).value());
  EXPECT_EQ(decisions(*engine), (std::vector<std::string>{"stored", "dedup_phash", "empty"}));

  // Blocked applications and a user's pause leave no entry.
  EXPECT_FALSE(engine->capture_now({"com.apple.keychainaccess", "Keychain Access", "Login"}).value());
  engine->pause();
  desktop_.ocr->set_text(kSeen + " while paused");
  EXPECT_FALSE(engine->capture_now(kMail).value());
  EXPECT_EQ(decisions(*engine).size(), 3U);

  // A permission hold stops background capture only.
  engine->resume();
  engine->hold_for_permission();
  EXPECT_TRUE(engine->capture_now(kMail).value());
}

TEST_F(EngineTest, ReadsAreNewestFirstAndAFreshStatusCountsExistingRows) {
  {
    auto engine = open_engine();
    EXPECT_EQ(engine->latest().value(), std::nullopt);
    for (int i = 0; i < 3; ++i) {
      desktop_.ocr->set_text(kSeen + " #" + std::to_string(i) + std::string(static_cast<std::size_t>(i) * 64, 'z'));
      ASSERT_TRUE(engine->capture_now(kMail).value()) << i;
      desktop_.clock.advance(milliseconds(200));
    }
    const auto history = engine->history(2).value();
    ASSERT_EQ(history.size(), 2U);
    EXPECT_EQ(history[0], engine->latest().value());
    EXPECT_GT(history[0].created_at_ms, history[1].created_at_ms);
  }
  auto reopened = open_engine();
  EXPECT_EQ(to_json(reopened->debug_status()).dump(), R"({"degraded":false,"capture_count":3,"recent":[]})");
}

}  // namespace
}  // namespace voro::context
