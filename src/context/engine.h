#pragma once
// The screen-context engine: records what the user has on screen and serves it as context to ask, act, draft
// replies and call detection. Once started, a background thread polls the frontmost window every second and
// captures it when it changes or has been in front for a while; OCR runs on a worker of its own.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "context/blocklist.h"
#include "context/capture_loop.h"
#include "context/capture_pause.h"
#include "context/db.h"
#include "context/diagnostics.h"
#include "context/extractors.h"
#include "context/frame_store.h"
#include "context/ocr_worker.h"
#include "platform/foreground.h"

namespace voro::context {

struct EngineError {
  enum class Kind : std::uint8_t { Database, AlreadyRunning };
  Kind kind = Kind::Database;
  DbError database;  // for Kind::Database

  // "database: <store error>" or "engine already running".
  std::string text() const;
};

// The desktop the engine reads, and the clock it runs on.
struct EngineSetup {
  std::shared_ptr<platform::ForegroundMonitor> monitor;
  std::shared_ptr<A11yExtractor> a11y;
  std::shared_ptr<OcrExtractor> ocr;
  // The engine's diagnostics; the OCR extractor holds them too, so that failed screen captures mark them degraded.
  std::shared_ptr<EngineDiagnostics> diagnostics;
  Clock* clock = &system_clock();  // must outlive the engine
};

class ContextEngine {
 public:
  // Opens the capture database at `path` (one another program holds locked is opened at its first use, see
  // CaptureDb::open). Nothing runs until start().
  static Result<std::shared_ptr<ContextEngine>, EngineError> open(const std::filesystem::path& path,
                                                                  EngineSetup setup);
  // Stops the background thread, then lets the OCR worker finish what is queued.
  ~ContextEngine();
  ContextEngine(const ContextEngine&) = delete;
  ContextEngine& operator=(const ContextEngine&) = delete;

  // Starts the OCR worker and the background thread; succeeds once per engine.
  Result<void, EngineError> start();

  // The user's pause (the notch's paused state and the pause command). It survives permission checks.
  void pause();
  void resume();
  bool user_paused() const { return pause_->user_paused(); }
  // Background capture also waits while screen capture is not permitted; finding the permission granted again
  // releases only this hold.
  void hold_for_permission() {
    pause_->set_permission_stopped(true);
    screen_confirmed_.store(false);
  }
  void release_permission_hold() { pause_->set_permission_stopped(false); }
  bool capture_held() const { return pause_->held(); }
  // Whether the start-up of capture found the screen readable since the engine started or last waited for the
  // permission. Re-checks of a granted permission come every few seconds while a settings page is open; only a
  // change is worth another grab.
  bool screen_confirmed() const { return screen_confirmed_.load(); }
  void set_screen_confirmed(bool confirmed) { screen_confirmed_.store(confirmed); }

  // Captures `app` now on the caller's thread (OCR included, which may take seconds). None when the user paused
  // capture, the application is blocked, the last immediate capture is under 200 ms old, or the text is too short
  // or a recent duplicate.
  Result<std::optional<CaptureRecord>, DbError> capture_now(const platform::ForegroundApp& app);

  // The newest capture of the retention window.
  Result<std::optional<CaptureRecord>, DbError> latest();
  // Up to `limit` captures of the retention window, newest first.
  Result<std::vector<CaptureRecord>, DbError> history(std::uint64_t limit);
  // Never fails: an unreadable row count shows as 0.
  ContextDebugStatus debug_status();

  EngineDiagnostics& diagnostics() { return *diagnostics_; }

 private:
  ContextEngine(std::shared_ptr<CaptureDb> db, EngineSetup setup);
  void run_thread(CaptureLoop& loop);

  std::shared_ptr<CaptureDb> db_;
  Blocklist blocklist_ = Blocklist::with_defaults();
  std::shared_ptr<CapturePause> pause_ = std::make_shared<CapturePause>();
  std::atomic<bool> screen_confirmed_{false};
  std::shared_ptr<platform::ForegroundMonitor> monitor_;
  std::shared_ptr<A11yExtractor> a11y_;
  std::shared_ptr<OcrExtractor> ocr_;
  std::shared_ptr<EngineDiagnostics> diagnostics_;
  Clock& clock_;
  // Immediate captures are spaced on their own; the background writers share another (see start()).
  LastCapture last_capture_;

  std::mutex thread_mutex_;  // held for the whole of start()
  std::shared_ptr<OcrWorkerPool> ocr_pool_;
  std::thread thread_;

  std::mutex stop_mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
};

}  // namespace voro::context
