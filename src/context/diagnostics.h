#pragma once
// The engine's recent capture decisions and whether screen capture was found degraded, for the debug command.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"

namespace voro::context {

enum class CaptureDecision : std::uint8_t { Stored, DedupPhash, Empty, Blocked, MinInterval, OcrQueued };

// "stored", "dedup_phash", "empty", "blocked", "min_interval", "ocr_queued".
std::string_view decision_name(CaptureDecision decision);

// The length a capture is logged with: that of its text, or 0 when it has none.
inline std::uint64_t length_of(const std::optional<std::string>& text) { return text ? text->size() : 0; }

struct LoggedCapture {
  std::string app_name;
  std::string window_title;
  std::chrono::steady_clock::time_point at;
  std::uint64_t a11y_len = 0;  // bytes
  std::uint64_t ocr_len = 0;   // bytes
  CaptureDecision decision = CaptureDecision::Empty;
  std::uint64_t elapsed_ms = 0;
};

struct CaptureDebugEntry {
  std::string app_name;
  std::string window_title;
  std::uint64_t a11y_len = 0;
  std::uint64_t ocr_len = 0;
  CaptureDecision decision = CaptureDecision::Empty;
  std::uint64_t elapsed_ms = 0;
  std::uint64_t ago_ms = 0;
};

struct ContextDebugStatus {
  std::vector<CaptureDebugEntry> recent;  // newest first
  std::uint64_t capture_count = 0;
  bool degraded = false;
};

// {"app_name", "window_title", "a11y_len", "ocr_len", "decision", "elapsed_ms", "ago_ms"} in this order.
nlohmann::ordered_json to_json(const CaptureDebugEntry& entry);
// {"degraded", "capture_count", "recent"} in this order.
nlohmann::ordered_json to_json(const ContextDebugStatus& status);

class EngineDiagnostics {
 public:
  static constexpr std::size_t kCapacity = 20;

  explicit EngineDiagnostics(Clock& clock = system_clock()) : clock_(clock) {}

  // Window texts come from the desktop and may hold invalid UTF-8; they are kept in a form the debug view can show.
  void record(std::string_view app_name, std::string_view window_title, std::uint64_t a11y_len, std::uint64_t ocr_len,
              CaptureDecision decision, std::chrono::steady_clock::duration elapsed);
  std::vector<CaptureDebugEntry> recent(std::size_t limit) const;

  // Set when screen capture turns out not to work (no permission); never cleared while the program runs.
  void mark_degraded() { degraded_.store(true); }
  bool degraded() const { return degraded_.load(std::memory_order_acquire); }

 private:
  Clock& clock_;
  mutable std::mutex mutex_;
  std::deque<LoggedCapture> log_;
  std::atomic<bool> degraded_{false};
};

// Marks the diagnostics (when given) degraded; the first call in the life of the process also logs `reason` as a
// warning, later ones stay quiet so a missing permission does not flood the log.
void mark_screen_recording_degraded(EngineDiagnostics* diagnostics, std::string_view reason);

}  // namespace voro::context
