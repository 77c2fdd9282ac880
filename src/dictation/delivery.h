#pragma once
// Where a dictation's text goes and how it gets there: pasted inline into the field that had focus when the
// dictation began (the clipboard kept), or, when that is not safe, left on the clipboard with a reason the web
// interface shows. The last inline paste is kept for 30 s so that it can be undone or replaced by a corrected
// text, both through the field's own editing. All bodies block the calling thread: a delivery at most
// kDeliveryLimit in all, whatever the desktop answers (up to 1.2 s for the probe, 120 ms after bringing the
// application back, what is left for reading the field, 450 ms for the paste); undo and correction as long as
// their reads and paste.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "actions/act_error.h"
#include "actions/typing.h"
#include "base/build_time_scale.h"
#include "base/result.h"
#include "dictation/focus.h"
#include "dictation/session.h"

namespace voro::dictation {

inline constexpr std::string_view kCancelledSession = "That dictation session was cancelled";
// When an inline paste could not copy the user's clipboard first, the text is not left there either: what the user
// copied could never be given back.
inline constexpr std::string_view kClipboardKept =
    "Voro could not save your clipboard, so the dictation was not pasted and your clipboard was left as it is";
inline constexpr std::chrono::milliseconds kReactivateSettle{120};
// The most a delivery takes, its paste included: the waits before the paste (for the probe, after a reactivation,
// for the field's reads) end by kDeliveryPlanLimit after it began, each taking its share of what is left. It stretches
// with the build as the probe's wait does, so that a slower build's shares keep their proportions.
inline const std::chrono::milliseconds kDeliveryLimit = stretched_for_build(std::chrono::milliseconds{1950});
inline const std::chrono::milliseconds kDeliveryPlanLimit = kDeliveryLimit - actions::kPasteSettle;

// The outcome of comparing the session's initial capture, its probed target and the target at delivery.
struct DeliveryPlan {
  std::string app_kind;
  actions::PasteKey paste_key = actions::PasteKey::kCtrlV;  // dictation_paste_key of the target app_kind comes from
  bool target_known = false;   // the initial capture names an application
  bool same_app = false;       // that application is still in front
  bool same_field = false;     // the probed field still has focus
  bool editable = false;       // that field accepts a paste, then and now
  bool field_readable = false; // a focused field of the dictation's application could be read
  bool needs_accessibility = false;  // set by the caller
  bool accessibility_lost = false;   // set by the caller: the accessibility connection was lost with the read
  bool field_unanswered = false;     // set by the caller: the desktop did not answer the read at delivery

  static DeliveryPlan resolve(const std::optional<DictationFocusTarget>& initial,
                              const std::optional<DictationFocusTarget>& probed, const DictationFocusTarget& current);
  bool inline_allowed() const { return !needs_accessibility && same_app && same_field && editable; }
  // Why a text went to the clipboard instead: "target_changed", "field_unreadable" (the application in front
  // offers no field to read, or the desktop did not answer when it was read), "accessibility_lost" (the accessibility connection was lost with the read),
  // "field_changed", "field_not_editable", "paste_failed" or "needs_accessibility".
  std::string clipboard_reason() const;
};

struct DictationDelivery {
  std::string delivery;               // "inline" or "clipboard"
  std::optional<std::string> reason;  // none for "inline"
  std::string app_kind;
  actions::PasteKey paste_key = actions::PasteKey::kCtrlV;  // what pastes a text left for the user there

  bool operator==(const DictationDelivery&) const = default;
};

// A running session, its probed target (none when the probe did not answer in time) and the plan against what is
// in front at delivery, before the session is taken.
struct PlannedDelivery {
  ActiveDictation running;
  std::optional<DictationFocusTarget> probed;
  DictationFocusTarget current;
  DeliveryPlan plan;  // needs_accessibility set when the process may not read the field
};

// Waits for the probe, brings the dictation's application back first with `reactivate`, and plans; the session
// keeps running. Fails with kCancelledSession when it is not running.
Result<PlannedDelivery, std::string> plan_delivery(DictationPorts& ports, DictationSession& session,
                                                   std::string_view session_id, bool reactivate);
// A new plan for the same session and probe against what is in front now, which goes to `current` when given; the
// field is not read past `due`.
DeliveryPlan plan_again(DictationPorts& ports, const PlannedDelivery& planned,
                        std::chrono::steady_clock::time_point due, DictationFocusTarget* current = nullptr);

// After an inline paste that failed: the error to answer when it failed for want of a copy of the user's
// clipboard (logged with the applications, never the text), else none and the text may go onto the clipboard.
std::optional<std::string> clipboard_kept(const actions::ActError& paste_failure, const PlannedDelivery& planned);

// {"delivery", "reason" (null when none), "appKind", "pasteKey"}.
nlohmann::ordered_json to_json(const DictationDelivery& delivery);

// With `reactivate`, the dictation's application is first brought back to the front when another one is.
Result<DictationDelivery, std::string> deliver_text(DictationPorts& ports, DictationSession& session,
                                                    std::string_view session_id, std::string_view text,
                                                    bool reactivate);
// The session's probed target (with the icon of its initial capture), its initial capture when the probe found no
// application in front, or none; the session keeps running.
std::optional<DictationFocusTarget> voro_dictation_target(DictationPorts& ports, DictationSession& session,
                                                          std::string_view session_id);
bool voro_dictation_cancel(DictationSession& session, std::string_view session_id);
// Takes the last inline paste back out, with what it was pasted over put back, when the same field still has focus
// and holds it where it went; false whenever there is nothing it may undo or the field could not be edited.
Result<bool, std::string> voro_dictation_undo(DictationPorts& ports, DictationSession& session,
                                              std::string_view session_id);
// Replaces the last inline paste with the corrected text. When the old text cannot be taken out, the correction is
// left on the clipboard: "field_changed" when the field no longer holds it where it went, "field_not_editable"
// when the field cannot be edited.
Result<DictationDelivery, std::string> voro_dictation_replace_last(DictationPorts& ports, DictationSession& session,
                                                                   std::string_view session_id, std::string_view text);
std::optional<std::string> voro_dictation_previous_text(DictationPorts& ports, DictationSession& session,
                                                        std::string_view session_id);
std::optional<std::string> voro_dictation_selected_text(DictationPorts& ports, DictationSession& session,
                                                        std::string_view session_id);
bool reactivate_dictation_target(DictationPorts& ports, std::string_view bundle_id);

}  // namespace voro::dictation
