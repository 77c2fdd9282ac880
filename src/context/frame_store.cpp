#include "context/frame_store.h"

#include "base/text.h"
#include "context/text_hash.h"

namespace voro::context {

Result<StoredFrame, DbError> store_frame(CaptureDb& db, LastCapture& last_capture, const platform::ForegroundApp& app,
                                         const ExtractedContent& content, std::chrono::milliseconds lock_wait) {
  if (!content.text) return StoredFrame{};
  const auto text = to_valid_utf8(*content.text);
  if (trim(text).size() < kMinTextBytes) return StoredFrame{};
  const auto phash = text_hash(text);
  auto duplicate = db.has_recent_duplicate(phash, kDuplicateWindowMs, lock_wait);
  if (!duplicate) return err(duplicate.error());
  if (*duplicate) return StoredFrame{StoreOutcome::Duplicate, std::nullopt};
  auto record = db.insert_capture(to_valid_utf8(app.bundle_id), to_valid_utf8(app.app_name),
                                  to_valid_utf8(app.window_title), text, phash, lock_wait);
  if (!record) return err(record.error());
  last_capture.mark();
  return StoredFrame{StoreOutcome::Stored, std::move(record).value()};
}

}  // namespace voro::context
