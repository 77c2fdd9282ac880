#pragma once
// The decisions of the background capture, one round per poll: a window change is captured once it has held
// still for a round, an unchanged window again after 7 s, and each capture passes the blocklist, the spacing of
// stored captures and the store rule; texts that need OCR go to the OCR queue.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "context/blocklist.h"
#include "context/capture_pause.h"
#include "context/db.h"
#include "context/diagnostics.h"
#include "context/extractors.h"
#include "context/frame_store.h"
#include "context/ocr_worker.h"
#include "platform/foreground.h"

namespace voro::context {

inline constexpr std::chrono::seconds kPollPeriod{1};
inline constexpr std::chrono::milliseconds kSettleTime{300};
inline constexpr std::chrono::seconds kPeriodicCapture{7};

struct CaptureLoopParts {
  std::shared_ptr<CaptureDb> db;
  Blocklist blocklist;
  std::shared_ptr<const CapturePause> pause;
  std::shared_ptr<platform::ForegroundMonitor> monitor;
  std::shared_ptr<A11yExtractor> a11y;
  std::shared_ptr<EngineDiagnostics> diagnostics;
  std::shared_ptr<OcrQueue> ocr_queue;          // none: every capture is stored without OCR
  std::shared_ptr<LastCapture> last_capture;   // shared with the OCR worker only
};

class CaptureLoop {
 public:
  // The periodic timer starts now. `clock` must outlive the loop.
  CaptureLoop(CaptureLoopParts parts, Clock& clock);

  // One round; the caller waits kPollPeriod before each.
  void tick();

 private:
  struct PendingChange {
    platform::ForegroundApp app;
    std::chrono::steady_clock::time_point seen_at;
  };

  // A failed store is dropped without a log: the next round tries again.
  void try_capture(const platform::ForegroundApp& app);
  void record(const platform::ForegroundApp& app, std::uint64_t a11y_len, CaptureDecision decision,
              std::chrono::steady_clock::time_point start);

  CaptureLoopParts parts_;
  Clock& clock_;
  std::optional<platform::ForegroundApp> current_;
  std::optional<PendingChange> pending_;
  std::optional<std::string> last_bundle_;
  std::chrono::steady_clock::time_point last_capture_at_;
};

}  // namespace voro::context
