#include "dictation/session.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "base/log.h"
#include "base/random.h"
#include "dictation/voice_note.h"

namespace voro::dictation {
namespace {

constexpr std::string_view kSessionLogTarget = "voro_desktop_lib::dictation";

// Waits are polled on the clock, so that a test's clock decides when they end.
constexpr std::chrono::milliseconds kSlotPoll{2};

// A new session's probe that finds no field reads again a few times, well within what waiters wait for the target.
constexpr int kProbeReads = 6;

}  // namespace

DictationFocusTarget read_field_until(DictationPorts& ports, int reads, std::chrono::steady_clock::time_point due,
                                      const std::function<bool(const DictationFocusTarget&)>& not_yet) {
  DictationFocusTarget target;
  for (int read = 0; read < reads; ++read) {
    if (read > 0) {
      // A desktop that left a read unanswered is not asked again: each more read would only wait out its limit.
      if (!not_yet(target) || ports.focus.accessibility_unanswered()) break;
      if (due - ports.clock().now() <= kReadAgainAfter) break;
      ports.clock().sleep_for(kReadAgainAfter);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - ports.clock().now());
    if (left <= std::chrono::milliseconds::zero()) break;
    target = ports.focus.probe_dictation_target(std::min(left, platform::kFocusReadLimit));
  }
  return target;
}

bool start_detached_thread(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

std::optional<DictationFocusTarget> TargetSlot::wait(Clock& clock, std::chrono::steady_clock::duration limit) {
  const auto deadline = clock.now() + limit;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (target_) return target_;
    }
    const auto left = deadline - clock.now();
    if (left <= std::chrono::steady_clock::duration::zero()) return std::nullopt;
    clock.sleep_for(std::min<std::chrono::steady_clock::duration>(left, kSlotPoll));
  }
}

void TargetSlot::publish(DictationFocusTarget target) {
  std::lock_guard lock(mutex_);
  target_ = std::move(target);
}

nlohmann::ordered_json to_json(const DictationStart& start) {
  return {{"sessionId", start.session_id},
          {"target", to_json(start.target)},
          {"needsAccessibility", start.needs_accessibility}};
}

DictationSession::DictationSession() {
  sweep_voice_notes(voice_note_directory(), std::filesystem::file_time_type::clock::now());
}

DictationStart DictationSession::current_or_capture_target(DictationPorts& ports) {
  {
    std::unique_lock lock(session_mutex_);
    if (active_session_) {
      DictationStart running{active_session_->id, active_session_->target, false};
      lock.unlock();
      running.needs_accessibility = !ports.accessibility.is_process_trusted();
      return running;
    }
  }
  DictationFocusTarget captured = ports.focus.frontmost_app_identity();
  const bool trusted = ports.accessibility.is_process_trusted();
  auto slot = std::make_shared<TargetSlot>();
  ActiveDictation session{new_uuid_v4(), captured, slot};
  {
    std::lock_guard lock(session_mutex_);
    active_session_ = session;  // a session another caller stored meanwhile is replaced
  }
  if (!trusted) {
    // Waiters get an answer at once: a target that cannot be pasted into and names no field.
    slot->publish(captured);
    return {session.id, std::move(captured), true};
  }
  const bool started = ports.start_probe([slot, &ports] {
    // Read for as long as anyone waits for the target, from when the probe runs.
    const auto due = ports.clock().now() + kTargetWait;
    slot->publish(read_field_until(ports, kProbeReads, due,
                                   [](const DictationFocusTarget& read) { return read.bundle_id.empty(); }));
  });
  if (!started) {
    log::warn(kSessionLogTarget, "dictation target probe thread could not start; using the frontmost application");
    slot->publish(captured);
  }
  return {session.id, std::move(captured), false};
}

std::optional<ActiveDictation> DictationSession::active(std::string_view id) {
  std::lock_guard lock(session_mutex_);
  if (!active_session_ || active_session_->id != id) return std::nullopt;
  return active_session_;
}

std::optional<ActiveDictation> DictationSession::take_active(std::string_view id) {
  std::lock_guard lock(session_mutex_);
  if (!active_session_ || active_session_->id != id) return std::nullopt;
  return std::exchange(active_session_, std::nullopt);
}

void DictationSession::purge_sensitive_state() {
  {
    std::lock_guard lock(session_mutex_);
    active_session_.reset();
  }
  forget_inline();
}

void DictationSession::remember_inline(const Clock& clock, DictationFocusTarget target, std::string text) {
  InlineInsertion insertion{std::move(target), std::move(text), clock.now()};
  std::lock_guard lock(inline_mutex_);
  last_inline_ = std::move(insertion);
}

std::optional<InlineInsertion> DictationSession::recent_inline(const Clock& clock) {
  const auto now = clock.now();
  std::lock_guard lock(inline_mutex_);
  if (!last_inline_) return std::nullopt;
  if (now - last_inline_->inserted_at > kInlineRecent) {
    last_inline_.reset();
    return std::nullopt;
  }
  return last_inline_;
}

void DictationSession::forget_inline() {
  std::lock_guard lock(inline_mutex_);
  last_inline_.reset();
}

}  // namespace voro::dictation
