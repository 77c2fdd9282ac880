#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/clock.h"
#include "context/fake/fake_extractors.h"
#include "context/ocr_worker.h"
#include "mail_window.h"
#include "other_writer.h"
#include "support/temp_dir.h"

namespace voro::context {
namespace {

using testing::kSeen;

class OcrWorkerTest : public ::testing::Test {
 protected:
  std::unique_ptr<OcrWorkerPool> start_pool(std::shared_ptr<OcrExtractor> ocr) {
    return std::make_unique<OcrWorkerPool>(std::move(ocr), db_, diagnostics_, last_capture_, clock_);
  }
  static OcrJob job(std::optional<std::string> a11y = std::nullopt) {
    return OcrJob{"com.example.mail", "Mail", "Inbox", std::move(a11y)};
  }

  testing::TempDir dir_;
  ManualClock clock_;
  testing::LockReleasingClock db_clock_{clock_};
  std::shared_ptr<CaptureDb> db_ = CaptureDb::open(dir_.path() / "context.db", db_clock_).value();
  std::shared_ptr<EngineDiagnostics> diagnostics_ = std::make_shared<EngineDiagnostics>(clock_);
  std::shared_ptr<LastCapture> last_capture_ = std::make_shared<LastCapture>(clock_);
};

TEST_F(OcrWorkerTest, StoresTheMergedTextThenCountsRepeatsAsDuplicates) {
  auto ocr = std::make_shared<fake::FakeExtractor>();
  ocr->set_text(kSeen);
  auto pool = start_pool(ocr);
  ASSERT_TRUE(pool->try_enqueue(job("ax text")));
  ASSERT_TRUE(pool->try_enqueue(job("ax text")));
  pool.reset();  // drains the queue

  const auto rows = db_->list_recent(5).value();
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].a11y_text, "ax text\n\n[screen OCR]\n" + kSeen);
  EXPECT_TRUE(last_capture_->within(kMinCaptureInterval));
  const auto recent = diagnostics_->recent(2);
  ASSERT_EQ(recent.size(), 2U);
  EXPECT_EQ(recent[0].decision, CaptureDecision::DedupPhash);
  EXPECT_EQ(recent[1].decision, CaptureDecision::Stored);
  EXPECT_EQ(recent[1].a11y_len, 7U);
  EXPECT_EQ(recent[1].ocr_len, kSeen.size());
}

TEST_F(OcrWorkerTest, NoTextCountsAsADuplicateFrame) {
  auto pool = start_pool(std::make_shared<fake::FakeExtractor>());
  ASSERT_TRUE(pool->try_enqueue(job()));
  pool.reset();
  EXPECT_EQ(diagnostics_->recent(1).at(0).decision, CaptureDecision::DedupPhash);
  EXPECT_EQ(db_->count().value(), 0U);
}

TEST_F(OcrWorkerTest, RefusesAFifthWaitingJobAndFinishesTheQueueWhenDropped) {
  auto ocr = std::make_shared<fake::GatedOcrExtractor>(kSeen);
  auto pool = start_pool(ocr);
  ASSERT_TRUE(pool->try_enqueue(job()));
  ocr->wait_until_entered();  // the worker holds the first job; four more may wait
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(pool->try_enqueue(job())) << i;
  EXPECT_FALSE(pool->try_enqueue(job()));
  ocr->release();
  pool.reset();
  EXPECT_EQ(diagnostics_->recent(10).size(), 5U);
  EXPECT_EQ(db_->count().value(), 1U);
}

TEST_F(OcrWorkerTest, AFailingExtractorDoesNotEndTheWorker) {
  auto ocr = std::make_shared<fake::FakeExtractor>();
  ocr->set_text(kSeen);
  ocr->fail_next_calls(1);
  auto pool = start_pool(ocr);
  ASSERT_TRUE(pool->try_enqueue(job()));
  ASSERT_TRUE(pool->try_enqueue(job()));
  pool.reset();
  EXPECT_EQ(ocr->calls(), 2U);
  EXPECT_EQ(db_->count().value(), 1U);
}

// The worker is one of the engine's own threads: it waits out another program's moment of writing, and the
// capture is stored.
TEST_F(OcrWorkerTest, WaitsOutAnotherProgramsMomentOfWriting) {
  auto ocr = std::make_shared<fake::FakeExtractor>();
  ocr->set_text(kSeen);
  testing::OtherWriter writer(dir_.path() / "context.db");
  db_clock_.release_after(writer, std::chrono::milliseconds(500));
  auto pool = start_pool(ocr);
  ASSERT_TRUE(pool->try_enqueue(job()));
  pool.reset();
  EXPECT_EQ(db_->count().value(), 1U);
  EXPECT_EQ(diagnostics_->recent(1).at(0).decision, CaptureDecision::Stored);
}

}  // namespace
}  // namespace voro::context
