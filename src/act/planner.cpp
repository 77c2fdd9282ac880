#include "act/planner.h"

#include <utility>
#include <variant>

#include <fmt/format.h>

#include "act/intent_keywords.h"
#include "act/local_plans.h"
#include "act/planner_routes.h"
#include "act/request_text.h"
#include "base/text.h"
#include "base/unicode_text.h"
#include "feature_flags/feature_flags.h"

namespace voro::act {
namespace {

constexpr std::size_t kLongestSourceTitle = 200;
constexpr std::size_t kLongestSourceDetails = 2400;
constexpr std::string_view kClarificationCode = "clarification_needed";

// The three ways a run ends once it has set Thinking.
class Ending {
 public:
  Ending(ActHandle& act, const SetVoroState& set_state, std::uint64_t generation)
      : act_(act), set_state_(set_state), generation_(generation) {}

  Result<ActPreview, std::string> preview(ActPreview preview) const {
    if (auto set = set_state_(VoroState::Confirm); !set) return err(std::move(set.error()));
    return preview;
  }
  Result<ActPreview, std::string> stored(ActPreview preview, protocol::ActionPlan plan, std::string summary,
                                         PendingOrigin origin) const {
    if (!act_.store_pending_if_current(generation_, std::move(plan), std::move(summary), origin)) {
      return error(std::string(kAccountChangedText));
    }
    return this->preview(std::move(preview));
  }
  Result<ActPreview, std::string> stored(PlannedAction planned) const {
    return stored(std::move(planned.preview), std::move(planned.plan), std::move(planned.summary),
                  PendingOrigin::kRequest);
  }
  Result<ActPreview, std::string> error(std::string text) const {
    (void)set_state_(VoroState::Capturing);  // the error is what the user needs to see
    return err(std::move(text));
  }

 private:
  ActHandle& act_;
  const SetVoroState& set_state_;
  std::uint64_t generation_;
};

ActPreview service_plan_preview(const protocol::ActionPlan& plan, std::string summary) {
  ActPreview preview;
  preview.summary = std::move(summary);
  for (const protocol::ActionStep& step : plan.steps) preview.steps.push_back(step.description);
  preview.risk_level = plan.risk_level;
  preview.email = email_preview(plan.steps);
  preview.calendars = calendar_previews(plan.steps);
  preview.drive = drive_preview(plan.steps);
  return preview;
}

}  // namespace

net::Task<Result<ActPreview, std::string>> voro_act_plan_internal(ActHandle& act, PlannerPorts ports,
                                                                  std::string request, PlanMode mode) {
  const std::uint64_t generation = act.generation();
  const Ending end(act, ports.set_state, generation);
  const bool by_user = mode == PlanMode::kRequest;
  const auto origin = static_cast<PendingOrigin>(mode);
  const scheduling::ReferenceTime reference = ports.scheduling.reference;
  std::string intent = normalize_spoken_meeting_times(normalize_mention_tokens(request));

  if (by_user) {
    if (auto gate = require_act_or_scheduling_for_intent(intent, reference, ports.is_enabled); !gate) {
      co_return err(std::move(gate.error()));
    }
  }
  if (is_bare_compose_intent(intent)) co_return open_compose_email_for_origin(act, ports.set_state, origin);
  if (auto set = ports.set_state(VoroState::Thinking); !set) co_return err(std::move(set.error()));

  if (by_user) {
    auto changing = calendar_change_route(ports.scheduling, intent);
    if (auto changed = co_await std::move(changing)) {
      if (!*changed) co_return end.error(std::move(changed->error()));
      co_return end.preview(std::move(**changed));
    }
    if (ports.is_enabled(services::kSchedulingActFlag)) {
      auto scheduling = scheduling_route(ports.scheduling, intent);
      if (auto scheduled = co_await std::move(scheduling)) {
        if (!*scheduled) co_return end.error(std::move(scheduled->error()));
        if (auto* planned = std::get_if<PlannedAction>(&**scheduled)) co_return end.stored(std::move(*planned));
        co_return end.preview(std::get<ActPreview>(std::move(**scheduled)));
      }
    }
  }

  // Only now does the request need the screen: every local route declined.
  protocol::PlanActionRequest body;
  if (ports.read_screen) {
    auto reading = ports.runtime->run_blocking(ports.read_screen);
    ScreenInputs screen = co_await std::move(reading);
    body.context = std::move(screen.context);
    body.vision = std::move(screen.vision);
  }
  body.intent = intent;
  body.tz_offset_minutes = reference.offset_minutes;

  auto renewing = ports.fresh_clients();
  auto client = co_await std::move(renewing);
  if (!client) co_return end.error(std::string(client::kNotAuthenticatedText));
  const net::Deadline deadline = ports.runtime->deadline_after(ports.plan_time_limit);
  net::CancelToken limit = deadline.token();
  auto planning = client->plan_action(std::move(body), std::move(limit));
  auto answer = co_await std::move(planning);
  if (deadline.expired()) co_return end.error(std::string(kPlanTimedOutText));

  if (!answer) {
    const client::ClientError& failure = answer.error();
    const auto* api = failure.as<client::ApiFailure>();
    if (by_user && api && api->body.code == kClarificationCode) {
      if (auto picker = email_recipient_picker_preview(intent, api->body.error, api->body.details)) {
        co_return end.preview(std::move(*picker));
      }
    }
    std::string text = failure.text();
    if (by_user) {
      auto finding = missing_event_route(ports.scheduling, intent, text);
      if (auto candidates = co_await std::move(finding)) co_return end.preview(std::move(*candidates));
      auto proposing = propose_times_route(ports.scheduling, intent, text);
      if (auto proposal = co_await std::move(proposing)) co_return end.preview(std::move(*proposal));
    }
    co_return end.error(std::move(text));
  }

  protocol::ActionPlan plan = std::move(answer->plan);
  if (by_user && should_intercept_email_plan(plan, intent, reference)) {
    auto booking = try_calendar_create_intercept(ports.scheduling, intent);
    if (auto booked = co_await std::move(booking); booked && *booked) co_return end.stored(std::move(**booked));
  }
  if (!by_user) {
    if (auto constrained = constrain_inbox_calendar_event_plan(plan); !constrained) {
      co_return end.error(std::move(constrained.error()));
    }
  }
  ActPreview preview = service_plan_preview(plan, answer->summary);
  if (by_user && preview.calendars.size() == 1) {
    auto enriching = enrich_single_calendar_event(ports.scheduling, intent, std::move(preview));
    preview = co_await std::move(enriching);
  }
  if (!preview.calendars.empty()) preview.tz_label = ports.scheduling.tz_label;
  co_return end.stored(std::move(preview), std::move(plan), std::move(answer->summary), origin);
}

Result<std::string, std::string> calendar_event_source_request(std::string_view title, std::string_view details) {
  const std::string_view kept_title = first_chars(trim(title), kLongestSourceTitle);
  const std::string_view kept_details = first_chars(trim(details), kLongestSourceDetails);
  if (kept_title.empty() || kept_details.empty()) {
    return err(std::string("Voro needs the event title and details before adding it to Calendar."));
  }
  return fmt::format(
      "Create exactly one personal Google Calendar event. The action must be composio_calendar_create_event with "
      "attendees [] and add_meet false. Title: {}. Use the source date, start, end, timezone, location, and useful "
      "links. Source details:\n{}",
      kept_title, kept_details);
}

}  // namespace voro::act
