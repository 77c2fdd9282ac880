#include "act/confirm.h"

#include <algorithm>

#include <fmt/format.h>

#include "act/local_plans.h"
#include "act/remote_execution.h"
#include "base/log.h"
#include "base/text.h"
#include "protocol/json/record.h"
#include "protocol/step_params.h"
#include "scheduling/attendee_email.h"
#include "scheduling/meeting_time.h"

namespace voro::act {

namespace json = protocol::json;

const json::RecordDesc& describe(json::Tag<EmailEdits>) {
  static const json::RecordDesc desc = json::record<EmailEdits>("EmailEdits", {
      json::optional<&EmailEdits::to>("to").needs_element(),
      json::optional<&EmailEdits::subject>("subject").needs_element(),
      json::optional<&EmailEdits::body>("body").needs_element(),
      json::optional<&EmailEdits::attachment_tokens>("attachment_tokens").needs_element(),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CalendarEdits>) {
  static const json::RecordDesc desc = json::record<CalendarEdits>("CalendarEdits", {
      json::optional<&CalendarEdits::title>("title").needs_element(),
      json::optional<&CalendarEdits::start_iso>("startIso").needs_element(),
      json::optional<&CalendarEdits::duration_minutes>("durationMinutes").needs_element(),
      json::optional<&CalendarEdits::attendees>("attendees").needs_element(),
      json::optional<&CalendarEdits::add_meet>("addMeet").needs_element(),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ActConfirmError>) {
  static const json::RecordDesc desc = json::record<ActConfirmError>("ActConfirmError", {
      json::required<&ActConfirmError::message>("message"),
      json::required<&ActConfirmError::retain_confirmation>("retainConfirmation"),
  });
  return desc;
}

namespace {

constexpr std::string_view kDriveAttachmentIncluded =
    "This email already includes its Drive attachment. Remove the extra file and try again.";

Result<void, std::string> apply_email_edits(protocol::ActionPlan& plan, const EmailEdits& edits) {
  const auto step = std::find_if(plan.steps.begin(), plan.steps.end(), [](const protocol::ActionStep& candidate) {
    return candidate.action == "composio_drive_attach_to_gmail" || candidate.action == "composio_gmail_reply" ||
           candidate.action == "composio_gmail_send";
  });
  if (step == plan.steps.end() || !step->params.is_object()) return {};
  nlohmann::json& params = step->params;
  if (edits.body) params["body"] = *edits.body;
  if (edits.attachment_tokens) {
    std::vector<std::string> tokens;
    for (const std::string& token : *edits.attachment_tokens) {
      if (!trim(token).empty()) tokens.emplace_back(trim(token));
    }
    if (step->action == "composio_drive_attach_to_gmail" && !tokens.empty()) {
      return err(std::string(kDriveAttachmentIncluded));
    }
    if (tokens.empty()) {
      params.erase("attachment_tokens");
    } else {
      params["attachment_tokens"] = tokens;
    }
  }
  if (step->action != "composio_gmail_reply") {  // a reply keeps its recipient and subject
    if (edits.to) params["to"] = *edits.to;
    if (edits.subject) params["subject"] = *edits.subject;
  }
  return {};
}

void apply_calendar_edit(nlohmann::json& params, const CalendarEdits& edit) {
  if (edit.title && !trim(*edit.title).empty()) params["title"] = std::string(trim(*edit.title));
  if (edit.start_iso && !trim(*edit.start_iso).empty()) params["start_iso"] = std::string(trim(*edit.start_iso));
  if (edit.duration_minutes && *edit.duration_minutes > 0) params["duration_minutes"] = *edit.duration_minutes;
  if (edit.attendees) {
    std::vector<std::string> addresses;
    for (const std::string& entry : *edit.attendees) {
      if (auto address = scheduling::normalize_attendee_email(entry)) addresses.push_back(std::move(*address));
    }
    // An empty list clears the attendees; a list of nothing but invalid entries changes nothing.
    if (!addresses.empty() || edit.attendees->empty()) params["attendees"] = addresses;
  }
  if (edit.add_meet) params["add_meet"] = *edit.add_meet;
}

std::string team_flag_for(const protocol::ActionPlan& plan) {
  const bool calendar = std::any_of(plan.steps.begin(), plan.steps.end(), [](const protocol::ActionStep& step) {
    return step.action.starts_with("composio_calendar");
  });
  return calendar ? "scheduling_act" : "act_automation";
}

}  // namespace

Result<void, std::string> apply_pending_confirmation_edits(PendingAct& pending, const std::optional<EmailEdits>& email,
                                                           const std::optional<std::vector<CalendarEdits>>& calendars) {
  if (email) {
    if (auto applied = apply_email_edits(pending.plan, *email); !applied) return applied;
  }
  if (calendars) {
    auto edit = calendars->begin();
    for (protocol::ActionStep& step : pending.plan.steps) {
      if (edit == calendars->end()) break;
      if (step.action != "composio_calendar_create_event") continue;
      if (step.params.is_object()) apply_calendar_edit(step.params, *edit);
      ++edit;
    }
  }
  if (pending.origin == PendingOrigin::kCalendarFromSource) return constrain_inbox_calendar_event_plan(pending.plan);
  return {};
}

void anchor_plan_calendar_starts(protocol::ActionPlan& plan, const scheduling::UtcOffsetAt& offset_at) {
  for (protocol::ActionStep& step : plan.steps) {
    if ((step.action != "composio_calendar_create_event" && step.action != "composio_calendar_update_event") ||
        !step.params.is_object() || protocol::step_bool(step.params, "start_is_absolute") == true) {
      continue;
    }
    const auto start = protocol::step_text(step.params, "start_iso");
    if (!start) continue;
    step.params["start_iso"] = scheduling::anchor_wall_clock_rfc3339(*start, offset_at);
  }
}

net::Task<Result<std::string, ActConfirmError>> confirm_pending_act(
    ActHandle& act, ConfirmPorts ports, std::optional<EmailEdits> email_edits,
    std::optional<std::vector<CalendarEdits>> calendar_edits) {
  TakenAct taken = act.take_pending();
  if (!taken.pending) co_return err(ActConfirmError::terminal("no pending action"));
  PendingAct pending = std::move(*taken.pending);
  const std::uint64_t generation = taken.generation;

  // Gate refused or an edit rejected: the action goes back when it still can, so the card can stay open.
  const auto retry_later = [&](std::string message) {
    const bool restored = act.restore_pending_if_current(generation, std::move(pending));
    (void)ports.set_state(restored ? VoroState::Confirm : VoroState::Capturing);
    return ActConfirmError{std::move(message), restored};
  };

  if (pending.origin == PendingOrigin::kRequest) {
    const std::string flag = team_flag_for(pending.plan);
    if (!ports.is_enabled(flag)) {
      co_return err(retry_later(fmt::format("feature `{}` is not enabled for this team", flag)));
    }
  }
  if (auto edited = apply_pending_confirmation_edits(pending, email_edits, calendar_edits); !edited) {
    co_return err(retry_later(std::move(edited.error())));
  }

  std::optional<client::VoroClient> client;
  if (has_remote_step(pending.plan)) {
    auto request = ports.client_for_request();
    auto obtained = co_await std::move(request);
    if (!obtained) {
      ActConfirmError failure = retry_later(obtained.error().text());
      if (!failure.retain_confirmation) failure.message = std::string(kAccountChangedText);
      co_return err(std::move(failure));
    }
    client.emplace(std::move(*obtained));
  }
  if (act.generation() != generation) {
    (void)ports.set_state(VoroState::Capturing);
    co_return err(ActConfirmError::terminal(std::string(kAccountChangedText)));
  }
  anchor_plan_calendar_starts(pending.plan, ports.local_offset_at);

  std::string result;
  if (!client) {
    auto outcome = act.executor().execute_confirmed(pending.plan, pending.summary, true);
    if (!outcome) {
      (void)ports.set_state(VoroState::Capturing);
      co_return err(ActConfirmError::terminal(fmt::format(
          "{} The action may already have completed. Review before trying again.", outcome.error().text())));
    }
    result = std::move(outcome->result);
  } else {
    auto run = execute_remote_plan_with_progress(RemoteRun{*client, ports.crm, ports.local_offset_minutes()},
                                                 pending.plan);
    auto ran = co_await std::move(run);
    if (!ran) {
      (void)ports.set_state(VoroState::Capturing);
      const RemoteFailure& failure = ran.error();
      co_return err(ActConfirmError::terminal(
          failure.completed == 0
              ? failure.text
              : fmt::format("{} Some earlier actions may already have completed. Review before trying again.",
                            failure.text)));
    }
    result = std::move(*ran);
    if (auto recorded = act.executor().record_external_result(pending.plan, pending.summary, true, result);
        !recorded) {
      log::error("act", "external action completed but local audit recording failed",
                 {{"error", recorded.error().text()}});
      result = fmt::format("{}\nVoro completed the action but couldn't save its local action log.", result);
    }
  }
  if (auto set = ports.set_state(VoroState::Capturing); !set) {
    co_return err(ActConfirmError::terminal(
        fmt::format("The action completed, but Voro couldn't reset the notch: {}", set.error())));
  }
  co_return result;
}

}  // namespace voro::act
