#include "dictation/delivery.h"

#include <algorithm>
#include <utility>

#include "base/log.h"
#include "base/text.h"

namespace voro::dictation {
namespace {

constexpr std::string_view kDeliveryLogTarget = "voro_desktop_lib::dictation";

// A field the probe found and the delivery's read then misses is read again this many times in all before the
// text goes to the clipboard as if the user had moved: under load an application can miss an accessibility call's
// time limit while its field still has focus.
constexpr int kDeliveryReads = 3;

// What is in front now: the focused field when the process may read it, else the application alone.
struct CurrentTarget {
  DictationFocusTarget target;
  bool needs_accessibility = false;
  bool accessibility_lost = false;
  bool field_unanswered = false;
};

// Each stage of a delivery is logged with what it took and the most it may take, so that a slow delivery names
// the stage that held it.
void log_stage(DictationPorts& ports, std::string_view stage, std::chrono::steady_clock::time_point began,
               std::optional<std::chrono::milliseconds> limit) {
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ports.clock().now() - began);
  log::info(
      kDeliveryLogTarget, "dictation delivery stage",
      {{"stage", stage}, {"took_ms", took.count()}, {"limit_ms", limit ? std::to_string(limit->count()) : "none"}});
}

// What is left until `due`, none once it has passed.
std::chrono::milliseconds left_until(DictationPorts& ports, std::chrono::steady_clock::time_point due) {
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(due - ports.clock().now()),
                  std::chrono::milliseconds::zero());
}

CurrentTarget current_target(DictationPorts& ports, const std::optional<DictationFocusTarget>& probed,
                             std::chrono::steady_clock::time_point due) {
  if (!ports.accessibility.is_process_trusted()) return {ports.focus.frontmost_app_identity(), true};
  const bool field_was_found = probed && !probed->focus_signature.empty();
  const int reads = field_was_found ? kDeliveryReads : 1;
  const auto began = ports.clock().now();
  const auto share = left_until(ports, due);
  // A read lost with the accessibility connection is not made again: what ended the connection (the library failing
  // on this field) would likely end the next one too, and the text must reach the user within the limit.
  auto read = read_field_until(ports, reads, due, [&](const DictationFocusTarget& now) {
    return now.focus_signature.empty() && (now.bundle_id.empty() || now.bundle_id == probed->bundle_id) &&
           !ports.focus.accessibility_lost();
  });
  log_stage(ports, "field_read", began, share);
  const bool lost = read.focus_signature.empty() && ports.focus.accessibility_lost();
  const bool unanswered = read.focus_signature.empty() && (lost || ports.focus.accessibility_unanswered());
  // An application without an accessibility bridge shows no field, yet it is still the one the user is in.
  if (read.bundle_id.empty()) read = ports.focus.frontmost_app_identity();
  return {std::move(read), false, lost, unanswered};
}

// The field a text went into, identified by application and signature; both must be known.
bool same_field_as(const DictationFocusTarget& remembered, const DictationFocusTarget& other) {
  return !remembered.bundle_id.empty() && remembered.bundle_id == other.bundle_id &&
         !remembered.focus_signature.empty() && remembered.focus_signature == other.focus_signature;
}

DictationDelivery clipboard(std::string reason, std::string app_kind, actions::PasteKey paste_key) {
  return {"clipboard", std::move(reason), std::move(app_kind), paste_key};
}

// Leaves the text where `paste_key` pastes from; the failure's text otherwise.
std::optional<std::string> leave_for_paste(DictationPorts& ports, std::string_view text, actions::PasteKey paste_key) {
  auto copied = actions::leave_for_paste(ports.input.pasteboard, text, paste_key);
  if (!copied) return copied.error().text();
  return std::nullopt;
}

// Takes the last inline dictation back out of its field and puts `replacement` where it was: through the field's
// own editing, never the undo key, which many fields lack (GTK 3's entries) while it would seem to have worked. The
// field must still hold the text where it went.
platform::TextEdit take_back(DictationPorts& ports, const InlineInsertion& last, std::string_view replacement) {
  if (!last.target.insertion_offset) return platform::TextEdit::NotEditable;
  return ports.focus.replace_text(*last.target.insertion_offset, last.text, replacement);
}

}  // namespace

DeliveryPlan DeliveryPlan::resolve(const std::optional<DictationFocusTarget>& initial,
                                   const std::optional<DictationFocusTarget>& probed,
                                   const DictationFocusTarget& current) {
  const std::string initial_bundle = initial ? initial->bundle_id : std::string();
  DeliveryPlan plan;
  plan.target_known = !initial_bundle.empty();
  plan.same_app = plan.target_known && current.bundle_id == initial_bundle;
  const bool probe_matches = probed && probed->bundle_id == initial_bundle;
  plan.same_field = probe_matches && !initial_bundle.empty() && initial_bundle == current.bundle_id &&
                    !probed->focus_signature.empty() && probed->focus_signature == current.focus_signature;
  plan.editable = plan.same_field && probed->can_paste && current.can_paste;
  plan.field_readable = (probe_matches && !probed->focus_signature.empty()) ||
                        (plan.same_app && !current.focus_signature.empty());
  const bool kind_probed = probe_matches && !probed->bundle_id.empty() && probed->app_kind != "generic";
  const DictationFocusTarget& kind_source = kind_probed ? *probed : initial ? *initial : current;
  plan.app_kind = kind_source.app_kind;
  plan.paste_key = dictation_paste_key(kind_source);
  return plan;
}

std::string DeliveryPlan::clipboard_reason() const {
  if (!needs_accessibility || !target_known) {
    if (!same_app) return "target_changed";
    if (!field_readable || field_unanswered) return accessibility_lost ? "accessibility_lost" : "field_unreadable";
    if (!same_field) return "field_changed";
    if (!editable) return "field_not_editable";
    return "paste_failed";
  }
  if (!field_readable) return "needs_accessibility";
  if (!same_app) return "target_changed";
  if (editable) return "needs_accessibility";
  if (same_field) return "field_not_editable";
  return "field_changed";
}

nlohmann::ordered_json to_json(const DictationDelivery& delivery) {
  return {{"delivery", delivery.delivery},
          {"reason", delivery.reason ? nlohmann::ordered_json(*delivery.reason) : nlohmann::ordered_json(nullptr)},
          {"appKind", delivery.app_kind},
          {"pasteKey", actions::paste_key_name(delivery.paste_key)}};
}

Result<PlannedDelivery, std::string> plan_delivery(DictationPorts& ports, DictationSession& session,
                                                   std::string_view session_id, bool reactivate) {
  auto running = session.active(session_id);
  if (!running) return err(std::string(kCancelledSession));
  // Its stages follow, each logged as it ends: one that never ends is the one after the last logged.
  log::info(kDeliveryLogTarget, "dictation delivery began", {{"reactivate", reactivate}});
  auto began = ports.clock().now();
  // Every wait below takes its share of one limit, so that however late the desktop answers each of them, they
  // never add up to more.
  const auto due = began + kDeliveryPlanLimit;
  const auto probe_share = std::min<std::chrono::milliseconds>(kTargetWait, left_until(ports, due));
  auto probed = running->slot->wait(ports.clock(), probe_share);
  log_stage(ports, "probe_wait", began, probe_share);
  if (reactivate && ports.focus.frontmost_app_identity().bundle_id != running->target.bundle_id &&
      reactivate_dictation_target(ports, running->target.bundle_id)) {
    began = ports.clock().now();
    const auto settle = std::min<std::chrono::milliseconds>(kReactivateSettle, left_until(ports, due));
    ports.clock().sleep_for(settle);
    log_stage(ports, "reactivate", began, settle);
  }
  PlannedDelivery planned{std::move(*running), std::move(probed), {}, {}};
  planned.plan = plan_again(ports, planned, due, &planned.current);
  return planned;
}

DeliveryPlan plan_again(DictationPorts& ports, const PlannedDelivery& planned,
                        std::chrono::steady_clock::time_point due, DictationFocusTarget* current_out) {
  CurrentTarget current = current_target(ports, planned.probed, due);
  DeliveryPlan plan = DeliveryPlan::resolve(planned.running.target, planned.probed, current.target);
  plan.needs_accessibility = current.needs_accessibility;
  plan.accessibility_lost = current.accessibility_lost;
  plan.field_unanswered = current.field_unanswered;
  if (current_out != nullptr) *current_out = std::move(current.target);
  return plan;
}

Result<DictationDelivery, std::string> deliver_text(DictationPorts& ports, DictationSession& session,
                                                    std::string_view session_id, std::string_view text,
                                                    bool reactivate) {
  const std::string trimmed(trim(text));
  if (trimmed.empty()) return err(std::string("No speech was transcribed"));
  auto planned = plan_delivery(ports, session, session_id, reactivate);
  if (!planned) return err(std::move(planned.error()));
  const DeliveryPlan& plan = planned->plan;
  // Taken only now, so that a cancel during the wait wins and nothing is pasted or copied.
  if (!session.take_active(session_id)) return err(std::string(kCancelledSession));
  if (plan.inline_allowed()) {
    const auto began = ports.clock().now();
    const auto pasted = actions::paste_preserving_clipboard(ports.input, trimmed);
    log_stage(ports, "paste", began, std::nullopt);
    if (pasted) {
      session.remember_inline(ports.clock(), planned->current, trimmed);
      return DictationDelivery{"inline", std::nullopt, plan.app_kind, plan.paste_key};
    }
    if (auto kept = clipboard_kept(pasted.error(), *planned)) return err(std::move(*kept));
  }
  const auto began = ports.clock().now();
  const auto failed = leave_for_paste(ports, trimmed, plan.paste_key);
  log_stage(ports, "clipboard", began, std::nullopt);
  if (failed) return err(std::move(*failed));
  // Why a dictation did not land where the user was typing; the applications are named, never the text.
  log::info(kDeliveryLogTarget, "dictation left on the clipboard",
            {{"reason", plan.clipboard_reason()},
             {"target_app", planned->running.target.bundle_id},
             {"current_app", planned->current.bundle_id},
             {"field_probe", planned->probed ? "answered" : "unanswered"},
             {"probed_app", planned->probed ? planned->probed->bundle_id : std::string()},
             {"current_field",
              planned->current.focus_signature.empty() ? (plan.field_unanswered ? "unanswered" : "unread") : "read"}});
  return clipboard(plan.clipboard_reason(), plan.app_kind, plan.paste_key);
}

std::optional<std::string> clipboard_kept(const actions::ActError& paste_failure, const PlannedDelivery& planned) {
  if (!actions::clipboard_not_preserved(paste_failure)) return std::nullopt;
  log::info(kDeliveryLogTarget, "dictation not delivered: the clipboard could not be saved",
            {{"error", paste_failure.text()},
             {"target_app", planned.running.target.bundle_id},
             {"current_app", planned.current.bundle_id}});
  return std::string(kClipboardKept);
}

std::optional<DictationFocusTarget> voro_dictation_target(DictationPorts& ports, DictationSession& session,
                                                          std::string_view session_id) {
  const auto running = session.active(session_id);
  if (!running) return std::nullopt;
  auto probed = running->slot->wait(ports.clock(), kTargetWait);
  // An application without an accessibility bridge (xterm) shows no field, yet it is still the one the user is
  // in: the pill names it rather than looking for one.
  if (probed && probed->bundle_id.empty()) return running->target;
  if (probed && !probed->app_icon_data_url) probed->app_icon_data_url = running->target.app_icon_data_url;
  return probed;
}

bool voro_dictation_cancel(DictationSession& session, std::string_view session_id) {
  return session.take_active(session_id).has_value();
}

Result<bool, std::string> voro_dictation_undo(DictationPorts& ports, DictationSession& session,
                                              std::string_view session_id) {
  const auto last = session.recent_inline(ports.clock());
  if (!last || !session.active(session_id)) return false;
  if (!same_field_as(last->target, ports.focus.probe_dictation_target())) return false;
  if (!session.take_active(session_id)) return false;
  // What the dictation was pasted over comes back with it.
  if (take_back(ports, *last, last->target.selected_text.value_or("")) != platform::TextEdit::Done) return false;
  session.forget_inline();
  return true;
}

Result<DictationDelivery, std::string> voro_dictation_replace_last(DictationPorts& ports, DictationSession& session,
                                                                   std::string_view session_id,
                                                                   std::string_view text) {
  const std::string corrected(trim(text));
  if (corrected.empty()) return err(std::string("Corrected dictation is empty"));
  const auto last = session.recent_inline(ports.clock());
  if (!last) return err(std::string("The previous dictation is no longer available to correct"));
  if (!session.active(session_id)) return err(std::string(kCancelledSession));
  if (!same_field_as(last->target, ports.focus.probe_dictation_target())) {
    return err(std::string("Return to the original field before correcting that dictation"));
  }
  if (!session.take_active(session_id)) return err(std::string(kCancelledSession));
  const actions::PasteKey paste_key = dictation_paste_key(last->target);
  if (const auto removed = take_back(ports, *last, ""); removed != platform::TextEdit::Done) {
    // The old text stays, so the correction is not pasted beside it.
    if (auto failed = leave_for_paste(ports, corrected, paste_key)) return err(std::move(*failed));
    return clipboard(removed == platform::TextEdit::NotThere ? "field_changed" : "field_not_editable",
                     last->target.app_kind, paste_key);
  }
  const auto pasted = actions::paste_preserving_clipboard(ports.input, corrected);
  if (pasted) {
    session.remember_inline(ports.clock(), last->target, corrected);
    return DictationDelivery{"inline", std::nullopt, last->target.app_kind, paste_key};
  }
  session.forget_inline();  // the old text is already gone
  if (actions::clipboard_not_preserved(pasted.error())) return err(std::string(kClipboardKept));
  if (auto failed = leave_for_paste(ports, corrected, paste_key)) return err(std::move(*failed));
  return clipboard("paste_failed", last->target.app_kind, paste_key);
}

std::optional<std::string> voro_dictation_previous_text(DictationPorts& ports, DictationSession& session,
                                                        std::string_view session_id) {
  const auto running = session.active(session_id);
  if (!running) return std::nullopt;
  const auto probed = running->slot->wait(ports.clock(), kTargetWait);
  if (!probed) return std::nullopt;
  const auto last = session.recent_inline(ports.clock());
  if (!last || !same_field_as(last->target, *probed)) return std::nullopt;
  return last->text;
}

std::optional<std::string> voro_dictation_selected_text(DictationPorts& ports, DictationSession& session,
                                                        std::string_view session_id) {
  const auto running = session.active(session_id);
  if (!running) return std::nullopt;
  const auto probed = running->slot->wait(ports.clock(), kTargetWait);
  if (!probed || !probed->can_paste || !probed->selected_text || trim(*probed->selected_text).empty()) {
    return std::nullopt;
  }
  return probed->selected_text;
}

bool reactivate_dictation_target(DictationPorts& ports, std::string_view bundle_id) {
  if (trim(bundle_id).empty()) return false;
  return ports.focus.activate(std::string(bundle_id));
}

}  // namespace voro::dictation
