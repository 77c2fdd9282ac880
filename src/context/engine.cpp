#include "context/engine.h"

#include <exception>
#include <utility>

#include "base/log.h"
#include "context/diagnostics.h"
#include "context/extract.h"
#include "context/thread_name.h"

namespace voro::context {
namespace {

constexpr std::string_view kEngineLogTarget = "voro_desktop_lib::context";

}  // namespace

std::string EngineError::text() const {
  return kind == Kind::AlreadyRunning ? "engine already running" : "database: " + database.text();
}

Result<std::shared_ptr<ContextEngine>, EngineError> ContextEngine::open(const std::filesystem::path& path,
                                                                        EngineSetup setup) {
  auto db = CaptureDb::open(path, *setup.clock);
  if (!db) return err(EngineError{EngineError::Kind::Database, std::move(db).error()});
  return std::shared_ptr<ContextEngine>(new ContextEngine(std::move(db).value(), std::move(setup)));
}

ContextEngine::ContextEngine(std::shared_ptr<CaptureDb> db, EngineSetup setup)
    : db_(std::move(db)),
      monitor_(std::move(setup.monitor)),
      a11y_(std::move(setup.a11y)),
      ocr_(std::move(setup.ocr)),
      diagnostics_(std::move(setup.diagnostics)),
      clock_(*setup.clock),
      last_capture_(clock_) {}

ContextEngine::~ContextEngine() {
  {
    std::lock_guard lock(stop_mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (thread_.joinable()) thread_.join();
}

Result<void, EngineError> ContextEngine::start() {
  std::lock_guard lock(thread_mutex_);
  if (thread_.joinable()) return err(EngineError{EngineError::Kind::AlreadyRunning, {}});
  auto shared_last_capture = std::make_shared<LastCapture>(clock_);
  ocr_pool_ = std::make_shared<OcrWorkerPool>(ocr_, db_, diagnostics_, shared_last_capture, clock_);
  CaptureLoop loop(CaptureLoopParts{db_, blocklist_, pause_, monitor_, a11y_, diagnostics_, ocr_pool_,
                                    std::move(shared_last_capture)},
                   clock_);
  thread_ = std::thread([this, loop = std::move(loop)]() mutable { run_thread(loop); });
  return {};
}

// The wait is on the real clock, interruptible so that dropping the engine does not wait out a poll period; the
// decisions of each round run on the engine's clock.
void ContextEngine::run_thread(CaptureLoop& loop) {
  name_current_thread("voro-context-engine");
  std::unique_lock lock(stop_mutex_);
  while (!stop_.wait_for(lock, kPollPeriod, [this] { return stopping_; })) {
    lock.unlock();
    // A failing desktop port must not end background capture for the rest of the session.
    try {
      loop.tick();
    } catch (const std::exception& error) {
      log::warn(kEngineLogTarget, "context capture round failed", {{"error", error.what()}});
    }
    lock.lock();
  }
}

// Said once per change: a resume repeats with every re-check of a granted permission.
void ContextEngine::pause() {
  if (!pause_->set_user_paused(true)) log::info(kEngineLogTarget, "context engine paused");
}

void ContextEngine::resume() {
  if (pause_->set_user_paused(false)) log::info(kEngineLogTarget, "context engine capturing");
}

Result<std::optional<CaptureRecord>, DbError> ContextEngine::capture_now(const platform::ForegroundApp& app) {
  // Only the user's pause applies: an immediate capture may still find accessibility text without screen capture.
  if (pause_->user_paused()) return std::optional<CaptureRecord>{};
  if (blocklist_.is_blocked(app)) {
    log::debug(kEngineLogTarget, "blocked app — skip capture", {{"app", app.app_name}});
    return std::optional<CaptureRecord>{};
  }
  if (last_capture_.within(kMinCaptureInterval)) return std::optional<CaptureRecord>{};

  const auto start = clock_.now();
  auto a11y = a11y_->extract(app.bundle_id, app.app_name, app.window_title);
  std::optional<std::string> ocr;
  if (needs_ocr_supplement(app.bundle_id, app.app_name, a11y)) {
    ocr = ocr_->extract(app.bundle_id, app.app_name, app.window_title);
  }
  const auto a11y_len = length_of(a11y);
  const auto ocr_len = length_of(ocr);
  // Its caller answers the page (a draft reply), which must not wait out another program's write.
  auto stored =
      store_frame(*db_, last_capture_, app, merge_extracted(std::move(a11y), std::move(ocr)), kCommandLockWait);
  if (!stored) return err(std::move(stored).error());

  const auto record = [&](CaptureDecision decision) {
    diagnostics_->record(app.app_name, app.window_title, a11y_len, ocr_len, decision, clock_.now() - start);
  };
  switch (stored->outcome) {
    case StoreOutcome::Empty:
      record(CaptureDecision::Empty);
      break;
    case StoreOutcome::Duplicate:
      record(CaptureDecision::DedupPhash);
      log::debug(kEngineLogTarget, "duplicate phash — skip", {{"app", app.app_name}});
      break;
    case StoreOutcome::Stored:
      record(CaptureDecision::Stored);
      log::debug(kEngineLogTarget, "captured frame", {{"id", stored->record->id}, {"app", app.app_name}});
      break;
  }
  return std::move(stored->record);
}

Result<std::optional<CaptureRecord>, DbError> ContextEngine::latest() {
  auto newest = db_->list_recent(1);
  if (!newest) return err(std::move(newest).error());
  if (newest->empty()) return std::optional<CaptureRecord>{};
  return std::optional<CaptureRecord>(std::move(newest->front()));
}

Result<std::vector<CaptureRecord>, DbError> ContextEngine::history(std::uint64_t limit) {
  return db_->list_recent(limit);
}

ContextDebugStatus ContextEngine::debug_status() {
  const auto count = db_->count();
  return {diagnostics_->recent(EngineDiagnostics::kCapacity), count ? *count : 0, diagnostics_->degraded()};
}

}  // namespace voro::context
