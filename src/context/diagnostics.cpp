#include "context/diagnostics.h"

#include <array>
#include <limits>

#include "base/log.h"
#include "base/text.h"

namespace voro::context {
namespace {

constexpr std::string_view kDiagnosticsLogTarget = "voro_desktop_lib::context";

constexpr std::array<std::string_view, 6> kDecisionNames{"stored",       "dedup_phash", "empty",
                                                         "blocked",      "min_interval", "ocr_queued"};

std::uint64_t whole_ms(std::chrono::steady_clock::duration duration) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::atomic<bool> g_degraded_warning_logged{false};

}  // namespace

std::string_view decision_name(CaptureDecision decision) {
  return kDecisionNames[static_cast<std::size_t>(decision)];
}

nlohmann::ordered_json to_json(const CaptureDebugEntry& entry) {
  nlohmann::ordered_json out;
  out["app_name"] = entry.app_name;
  out["window_title"] = entry.window_title;
  out["a11y_len"] = entry.a11y_len;
  out["ocr_len"] = entry.ocr_len;
  out["decision"] = decision_name(entry.decision);
  out["elapsed_ms"] = entry.elapsed_ms;
  out["ago_ms"] = entry.ago_ms;
  return out;
}

nlohmann::ordered_json to_json(const ContextDebugStatus& status) {
  nlohmann::ordered_json out;
  out["degraded"] = status.degraded;
  out["capture_count"] = status.capture_count;
  auto& recent = out["recent"] = nlohmann::ordered_json::array();
  for (const auto& entry : status.recent) recent.push_back(to_json(entry));
  return out;
}

void EngineDiagnostics::record(std::string_view app_name, std::string_view window_title, std::uint64_t a11y_len,
                               std::uint64_t ocr_len, CaptureDecision decision,
                               std::chrono::steady_clock::duration elapsed) {
  LoggedCapture entry{to_valid_utf8(app_name), to_valid_utf8(window_title), clock_.now(), a11y_len, ocr_len,
                      decision, whole_ms(elapsed)};
  std::lock_guard lock(mutex_);
  while (log_.size() >= kCapacity) log_.pop_front();
  log_.push_back(std::move(entry));
}

std::vector<CaptureDebugEntry> EngineDiagnostics::recent(std::size_t limit) const {
  const auto now = clock_.now();
  std::lock_guard lock(mutex_);
  std::vector<CaptureDebugEntry> entries;
  for (auto it = log_.rbegin(); it != log_.rend() && entries.size() < limit; ++it) {
    entries.push_back({it->app_name, it->window_title, it->a11y_len, it->ocr_len, it->decision, it->elapsed_ms,
                       whole_ms(now - it->at)});
  }
  return entries;
}

void mark_screen_recording_degraded(EngineDiagnostics* diagnostics, std::string_view reason) {
  if (diagnostics != nullptr) diagnostics->mark_degraded();
  if (!g_degraded_warning_logged.exchange(true)) log::warn(kDiagnosticsLogTarget, reason);
}

}  // namespace voro::context
