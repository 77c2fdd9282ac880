#pragma once
// The one dictation session of the process. A session begins when the user starts dictating (the hold-to-dictate
// shortcut or `voro_dictation_begin`): it records the frontmost application at once and probes its focused field
// on a thread of its own, which publishes the paste target into the session's slot. Whatever later needs the
// target waits on the slot for at most 1.2 s. A session ends when its text is delivered, an undo or correction
// consumes it, it is cancelled, or sensitive state is purged at sign-out.
//
// Locks: the running session, the last inline paste and each slot have a mutex of their own; never two are held
// at once, and none while waiting, probing or pasting, so a slow probe never blocks another command.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "actions/typing.h"
#include "base/build_time_scale.h"
#include "base/clock.h"
#include "dictation/focus.h"
#include "platform/accessibility.h"

namespace voro::dictation {

// How long anything that needs a session's paste target waits for its probe.
inline const std::chrono::milliseconds kTargetWait = stretched_for_build(std::chrono::milliseconds{1200});

// What a session needs of the desktop. Everything must outlive the session's commands.
struct DictationPorts {
  platform::AccessibilityPort& accessibility;
  FocusProbe& focus;
  actions::InputPorts input;  // its clock also times every wait of dictation
  // Runs a new session's probe on a thread of its own; false when no thread could be started.
  std::function<bool(std::function<void()>)> start_probe;

  Clock& clock() const { return input.clock; }
};

inline constexpr std::chrono::milliseconds kReadAgainAfter{100};

// Reads the focused field, and again while `not_yet` holds for what was read, at most `reads` times in all, 100 ms
// apart on the ports' clock: a field can be missing for a moment though the user never left it (the shortcut's
// press takes the keyboard for an instant; a busy application answers late). A desktop that did not answer is not
// asked again. Nothing is read past `due`: each read waits for the desktop at most what is left until then, and
// none starts once nothing is (an empty target when none was read). The last read stands.
DictationFocusTarget read_field_until(DictationPorts& ports, int reads, std::chrono::steady_clock::time_point due,
                                      const std::function<bool(const DictationFocusTarget&)>& not_yet);

// Starts the work on a detached thread; false when the system refuses a thread.
bool start_detached_thread(std::function<void()> work);

// Where a session's probe publishes the paste target. Shared by the session, its copies and the probe thread, so
// a probe that ends after its session publishes into a slot nobody reads.
class TargetSlot {
 public:
  // The published target, or none when nothing was published within `limit` (measured on `clock`).
  std::optional<DictationFocusTarget> wait(Clock& clock, std::chrono::steady_clock::duration limit);
  // Replaces any earlier target.
  void publish(DictationFocusTarget target);

 private:
  std::mutex mutex_;
  std::optional<DictationFocusTarget> target_;
};

struct ActiveDictation {
  std::string id;                // a random UUID, canonical lower-case form
  DictationFocusTarget target;   // the frontmost application when the session began; never a probed field
  std::shared_ptr<TargetSlot> slot;
};

struct DictationStart {
  std::string session_id;
  DictationFocusTarget target;
  bool needs_accessibility = false;
};

// {"sessionId", "target", "needsAccessibility"}.
nlohmann::ordered_json to_json(const DictationStart& start);

// The last dictation pasted inline, kept for undo and correction while recent.
struct InlineInsertion {
  DictationFocusTarget target;  // the field it went into
  std::string text;
  std::chrono::steady_clock::time_point inserted_at;
};

// An inline paste counts as recent for this long (inclusive).
inline constexpr std::chrono::seconds kInlineRecent{30};

// Registered once, with no session, as shared state.
class DictationSession {
 public:
  // Sweeps the voice notes an earlier run left behind (see voice_note.h).
  DictationSession();

  // The running session, or a new one on the frontmost application. Never fails.
  DictationStart current_or_capture_target(DictationPorts& ports);
  // A copy of the running session when its id is exactly `id`; it keeps running.
  std::optional<ActiveDictation> active(std::string_view id);
  // Ends the running session when its id is exactly `id` and hands it over.
  std::optional<ActiveDictation> take_active(std::string_view id);
  // Ends the running session and forgets the last inline paste (sign-out).
  void purge_sensitive_state();

  void remember_inline(const Clock& clock, DictationFocusTarget target, std::string text);
  // The last inline paste while at most kInlineRecent old; an older one is forgotten here.
  std::optional<InlineInsertion> recent_inline(const Clock& clock);
  void forget_inline();

 private:
  std::mutex inline_mutex_;
  std::optional<InlineInsertion> last_inline_;
  std::mutex session_mutex_;
  std::optional<ActiveDictation> active_session_;
};

}  // namespace voro::dictation
