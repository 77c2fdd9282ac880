#include "context/capture_loop.h"

#include <utility>

#include "base/log.h"
#include "context/diagnostics.h"
#include "context/extract.h"

namespace voro::context {
namespace {

constexpr std::string_view kCaptureLoopLogTarget = "voro_desktop_lib::context";

}  // namespace

CaptureLoop::CaptureLoop(CaptureLoopParts parts, Clock& clock)
    : parts_(std::move(parts)), clock_(clock), last_capture_at_(clock.now()) {}

void CaptureLoop::tick() {
  if (parts_.pause->held()) {
    pending_.reset();
    return;
  }
  const auto app = parts_.monitor->poll();
  if (!app) return;
  const auto now = clock_.now();
  const bool bundle_changed = !last_bundle_ || *last_bundle_ != app->bundle_id;
  // The application name is not compared: only a new application or window title is a change.
  if (!current_ || current_->bundle_id != app->bundle_id || current_->window_title != app->window_title) {
    pending_ = PendingChange{*app, now};
    current_ = *app;
    if (bundle_changed) {
      last_capture_at_ = now;
      last_bundle_ = app->bundle_id;
    }
  }
  if (!pending_) {
    if (current_ && now - last_capture_at_ >= kPeriodicCapture) {
      try_capture(*current_);
      last_capture_at_ = now;
    }
  } else if (now - pending_->seen_at >= kSettleTime) {
    const auto settled = std::move(pending_->app);
    pending_.reset();
    try_capture(settled);
  }
}

void CaptureLoop::try_capture(const platform::ForegroundApp& app) {
  const auto start = clock_.now();
  if (parts_.blocklist.is_blocked(app)) {
    record(app, 0, CaptureDecision::Blocked, start);
    return;
  }
  if (parts_.last_capture->within(kMinCaptureInterval)) {
    record(app, 0, CaptureDecision::MinInterval, start);
    return;
  }
  auto a11y = parts_.a11y->extract(app.bundle_id, app.app_name, app.window_title);
  const auto a11y_len = length_of(a11y);
  if (needs_ocr_supplement(app.bundle_id, app.app_name, a11y) && parts_.ocr_queue &&
      parts_.ocr_queue->try_enqueue(OcrJob{app.bundle_id, app.app_name, app.window_title, a11y})) {
    record(app, a11y_len, CaptureDecision::OcrQueued, start);
    // The worker later stores the merged text; until then the accessibility text alone is the context.
    if (a11y) {
      (void)store_frame(*parts_.db, *parts_.last_capture, app, merge_extracted(std::move(a11y), std::nullopt),
                        kBackgroundLockWait);
    }
    return;
  }
  auto stored = store_frame(*parts_.db, *parts_.last_capture, app, merge_extracted(std::move(a11y), std::nullopt),
                            kBackgroundLockWait);
  if (!stored) return;
  switch (stored->outcome) {
    case StoreOutcome::Stored:
      record(app, a11y_len, CaptureDecision::Stored, start);
      break;
    case StoreOutcome::Duplicate:
      log::debug(kCaptureLoopLogTarget, "duplicate phash — skip", {{"app", app.app_name}});
      record(app, a11y_len, CaptureDecision::DedupPhash, start);
      break;
    case StoreOutcome::Empty:
      record(app, a11y_len, CaptureDecision::Empty, start);
      break;
  }
}

void CaptureLoop::record(const platform::ForegroundApp& app, std::uint64_t a11y_len, CaptureDecision decision,
                         std::chrono::steady_clock::time_point start) {
  parts_.diagnostics->record(app.app_name, app.window_title, a11y_len, 0, decision, clock_.now() - start);
}

}  // namespace voro::context
