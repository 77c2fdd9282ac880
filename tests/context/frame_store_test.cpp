#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/clock.h"
#include "context/frame_store.h"
#include "context/text_hash.h"
#include "support/temp_dir.h"

namespace voro::context {
namespace {

using std::chrono::milliseconds;

class FrameStoreTest : public ::testing::Test {
 protected:
  Result<StoredFrame, DbError> store(std::optional<std::string> text) {
    return store_frame(*db_, last_capture_, app_, merge_extracted(std::move(text), std::nullopt),
                       kBackgroundLockWait);
  }

  testing::TempDir dir_;
  ManualClock clock_;
  std::shared_ptr<CaptureDb> db_ = CaptureDb::open(dir_.path() / "context.db", clock_).value();
  LastCapture last_capture_{clock_};
  platform::ForegroundApp app_{"com.example.mail", "Mail", "Inbox"};
};

TEST_F(FrameStoreTest, ShortTextsAreNotStored) {
  EXPECT_EQ(store(std::nullopt).value().outcome, StoreOutcome::Empty);
  EXPECT_EQ(store("  " + std::string(19, 'a') + " \n").value().outcome, StoreOutcome::Empty);
  // Unicode white space counts as white space.
  EXPECT_EQ(store("\u3000" + std::string(19, 'a') + "\u00a0").value().outcome, StoreOutcome::Empty);
  EXPECT_EQ(db_->count().value(), 0U);
  EXPECT_FALSE(last_capture_.within(milliseconds(200)));
}

TEST_F(FrameStoreTest, StoresTheUntrimmedTextAndMarksTheLastCapture) {
  const std::string text = "  " + std::string(20, 'a') + " ";
  const auto stored = store(text).value();
  ASSERT_EQ(stored.outcome, StoreOutcome::Stored);
  EXPECT_EQ(stored.record->a11y_text, text);
  EXPECT_EQ(stored.record->phash, format_phash(text_hash(text)));
  EXPECT_EQ(stored.record->window_title, "Inbox");
  EXPECT_TRUE(last_capture_.within(milliseconds(200)));
  clock_.advance(milliseconds(200));
  EXPECT_FALSE(last_capture_.within(milliseconds(200)));
}

TEST_F(FrameStoreTest, TheSameTextWithinAMinuteIsADuplicate) {
  const std::string text = "Quarterly numbers for the Acme account";
  ASSERT_EQ(store(text).value().outcome, StoreOutcome::Stored);
  clock_.advance(milliseconds(59'999));
  EXPECT_EQ(store(text).value().outcome, StoreOutcome::Duplicate);
  clock_.advance(milliseconds(2));
  EXPECT_EQ(store(text).value().outcome, StoreOutcome::Stored);
  EXPECT_EQ(db_->count().value(), 2U);
}

TEST_F(FrameStoreTest, InvalidUtf8FromTheDesktopIsStoredAsReplacementCharacters) {
  app_.window_title = "Draft \xff\xfe";
  const auto stored = store("Text with a broken byte \xc3 inside").value();
  ASSERT_EQ(stored.outcome, StoreOutcome::Stored);
  EXPECT_EQ(stored.record->window_title, "Draft \xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(stored.record->a11y_text, "Text with a broken byte \xEF\xBF\xBD inside");
  const auto listed = db_->list_recent(1).value();
  EXPECT_NO_THROW((void)to_json(listed.at(0)).dump());
}

}  // namespace
}  // namespace voro::context
