#include "context/ocr_worker.h"

#include <exception>
#include <utility>

#include "base/log.h"
#include "context/diagnostics.h"
#include "context/thread_name.h"

namespace voro::context {
namespace {

constexpr std::string_view kOcrWorkerLogTarget = "voro_desktop_lib::context";

}  // namespace

OcrWorkerPool::OcrWorkerPool(std::shared_ptr<OcrExtractor> ocr, std::shared_ptr<CaptureDb> db,
                             std::shared_ptr<EngineDiagnostics> diagnostics, std::shared_ptr<LastCapture> last_capture,
                             Clock& clock)
    : ocr_(std::move(ocr)),
      db_(std::move(db)),
      diagnostics_(std::move(diagnostics)),
      last_capture_(std::move(last_capture)),
      clock_(clock),
      worker_([this] { run(); }) {}

OcrWorkerPool::~OcrWorkerPool() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

bool OcrWorkerPool::try_enqueue(OcrJob job) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || jobs_.size() >= kCapacity) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void OcrWorkerPool::run() {
  name_current_thread("voro-context-ocr");
  for (;;) {
    OcrJob job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A failing extractor must not end the worker: later jobs still deserve their capture.
    try {
      process(job);
    } catch (const std::exception& error) {
      log::warn(kOcrWorkerLogTarget, "ocr job failed", {{"app", job.app_name}, {"error", error.what()}});
    }
  }
}

void OcrWorkerPool::process(const OcrJob& job) {
  const auto start = clock_.now();
  auto ocr = ocr_->extract(job.bundle_id, job.app_name, job.window_title);
  const auto ocr_len = length_of(ocr);
  const auto content = merge_extracted(job.a11y_text, std::move(ocr));
  const platform::ForegroundApp app{job.bundle_id, job.app_name, job.window_title};
  auto stored = store_frame(*db_, *last_capture_, app, content, kBackgroundLockWait);
  if (!stored) {
    log::debug(kOcrWorkerLogTarget, "ocr frame store failed",
               {{"app", job.app_name}, {"error", stored.error().text()}});
    return;
  }
  // Every frame not stored counts as a duplicate here, too-short texts included.
  const auto decision =
      stored->outcome == StoreOutcome::Stored ? CaptureDecision::Stored : CaptureDecision::DedupPhash;
  if (decision == CaptureDecision::DedupPhash) {
    log::debug(kOcrWorkerLogTarget, "ocr frame duplicate phash — skip", {{"app", job.app_name}});
  }
  diagnostics_->record(job.app_name, job.window_title, length_of(job.a11y_text), ocr_len, decision,
                       clock_.now() - start);
}

}  // namespace voro::context
