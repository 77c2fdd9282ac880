#pragma once
// The one rule by which a capture is stored, shared by the engine thread, its OCR worker and immediate captures:
// texts under 20 bytes (trimmed) and texts within 5 bits of one stored in the last minute are not stored.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "base/clock.h"
#include "base/result.h"
#include "context/db.h"
#include "context/extract.h"
#include "platform/foreground.h"

namespace voro::context {

inline constexpr std::size_t kMinTextBytes = 20;
inline constexpr std::uint64_t kDuplicateWindowMs = 60'000;
inline constexpr std::chrono::milliseconds kMinCaptureInterval{200};

// When a row was last stored by the writers that share it; stored captures are kept at least 200 ms apart.
class LastCapture {
 public:
  explicit LastCapture(Clock& clock) : clock_(clock) {}
  void mark() {
    std::lock_guard lock(mutex_);
    at_ = clock_.now();
  }
  bool within(std::chrono::steady_clock::duration interval) const {
    std::lock_guard lock(mutex_);
    return at_ && clock_.now() - *at_ < interval;
  }

 private:
  Clock& clock_;
  mutable std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> at_;
};

enum class StoreOutcome : std::uint8_t { Stored, Empty, Duplicate };

struct StoredFrame {
  StoreOutcome outcome = StoreOutcome::Empty;
  std::optional<CaptureRecord> record;  // the new row when stored
};

// Stores the merged text of `content` for `app` unless it is too short or a recent duplicate, and marks
// `last_capture` when it does. Texts from the desktop that are not valid UTF-8 are stored with replacement
// characters, so every reader gets text it can show and send. `lock_wait` is how long the caller can wait for
// another program's lock on the database (CaptureDb).
Result<StoredFrame, DbError> store_frame(CaptureDb& db, LastCapture& last_capture, const platform::ForegroundApp& app,
                                         const ExtractedContent& content, std::chrono::milliseconds lock_wait);

}  // namespace voro::context
