#include "act/act_commands.h"

#include <memory>

#include "act/act_handle.h"
#include "act/calendar_changes.h"
#include "act/compose.h"
#include "act/confirm.h"
#include "act/home_calendar.h"
#include "act/scheduling_planners.h"
#include "ask/gateway.h"
#include "feature_flags/feature_flags.h"
#include "notch/assistant_state.h"
#include "platform/desktop_shell.h"
#include "base/time_zone_label.h"
#include "scheduling/reference_time.h"
#include "session/session_hooks.h"

namespace voro::act {
namespace {

SetVoroState notch_state(ipc::App& app) {
  return [&app](VoroState state) { return notch::set_voro_state(app, state); };
}

ClientSource gateway_clients(ask::GatewayHandle& gateway) {
  return [&gateway] { return gateway.client_for_request(); };
}

// One reading of the clock and the zone per command.
SchedulingContext scheduling_context(ask::GatewayHandle& gateway) {
  return {gateway_clients(gateway), scheduling::current_reference_time(system_clock()), local_tz_label()};
}

ConfirmPorts confirm_ports(ipc::App& app, ask::GatewayHandle& gateway) {
  return ConfirmPorts{
      .set_state = notch_state(app),
      .is_enabled = [](std::string_view flag) { return services::is_enabled(flag); },
      .client_for_request = gateway_clients(gateway),
      .crm = app.states.get<CrmStepRunner>().get(),
      .local_offset_minutes = [] { return scheduling::local_utc_offset_minutes(std::chrono::system_clock::now()); },
  };
}

// The flag is asked first, before the event id is looked at.
ipc::Task<Result<std::string, std::string>> calendar_change(bool update, CalendarChange change, ipc::App& app,
                                                            ask::GatewayHandle& gateway, ActHandle& act) {
  if (auto gate = services::feature_gate(services::kSchedulingActFlag); !gate) co_return err(gate.error());
  auto changing = change_calendar_event(act, notch_state(app), scheduling_context(gateway),
                                        app.states.get<CrmStepRunner>().get(), update, std::move(change));
  co_return co_await std::move(changing);
}

}  // namespace

Result<void, std::string> configure(ipc::App& app, actions::ActionPorts ports) {
  if (app.states.get<ActHandle>()) return {};
  if (!ports.open_url) {
    ports.open_url = [&app](std::string_view url) -> Result<void, std::string> {
      if (!app.desktop) return err(std::string("no desktop session"));
      return app.desktop->open_url(url);
    };
  }
  auto executor = actions::open_default_executor(std::move(ports));
  if (!executor) return err(executor.error().text());
  app.states.manage(std::make_shared<ActHandle>(std::move(*executor)));
  client::install_session_hooks(app, [](client::SessionHooks& hooks) {
    hooks.clear_pending_act = [](ipc::App& boundary) {
      if (const auto act = boundary.states.get<ActHandle>()) act->clear_pending();
    };
  });
  return {};
}

void register_act_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  commands.sync(
      "voro_act_compose_email",
      [](ipc::App& app, ActHandle& act) -> Result<ActPreview, std::string> {
        if (auto gate = services::feature_gate(services::kActAutomationFlag); !gate) return err(gate.error());
        return open_compose_email_for_origin(act, notch_state(app), PendingOrigin::kRequest);
      },
      ipc::app_handle(), ipc::state<ActHandle>("act"));
  commands.sync(
      "voro_inbox_compose_email",
      [](ipc::App& app, ActHandle& act) {
        return open_compose_email_for_origin(act, notch_state(app), PendingOrigin::kInboxCompose);
      },
      ipc::app_handle(), ipc::state<ActHandle>("act"));
  commands.async(
      "voro_act_confirm",
      [](std::optional<EmailEdits> email, std::optional<std::vector<CalendarEdits>> calendars, ipc::App& app,
         ActHandle& act, ask::GatewayHandle& gateway) -> ipc::Task<Result<std::string, ActConfirmError>> {
        ConfirmPorts ports = confirm_ports(app, gateway);  // named: GCC 12 destroys co_await temporaries twice
        co_return co_await confirm_pending_act(act, std::move(ports), std::move(email), std::move(calendars));
      },
      ipc::optional_arg<EmailEdits>("emailEdits"), ipc::optional_arg<std::vector<CalendarEdits>>("calendarEdits"),
      ipc::app_handle(), ipc::state<ActHandle>("act"), ipc::state<ask::GatewayHandle>("gateway"));
  commands.async(
      "voro_act_scheduling_continue",
      [](std::string intent, std::string email, std::string name,
         ask::GatewayHandle& gateway) -> ipc::Task<Result<ActPreview, std::string>> {
        if (auto gate = services::feature_gate(services::kSchedulingActFlag); !gate) co_return err(gate.error());
        auto planning = plan_coordinate(scheduling_context(gateway), std::move(intent), std::move(email),
                                        std::move(name));
        co_return co_await std::move(planning);
      },
      ipc::arg<std::string>("intent"), ipc::arg<std::string>("recipientEmail"),
      ipc::arg<std::string>("recipientName"), ipc::state<ask::GatewayHandle>("gateway"));
  commands.async(
      "voro_scheduling_post_call_followup",
      [](std::optional<std::string> email, std::optional<std::string> name, std::optional<std::string> note,
         ipc::App& app, ActHandle& act, ask::GatewayHandle& gateway) -> ipc::Task<Result<ActPreview, std::string>> {
        if (auto gate = services::feature_gate(services::kSchedulingActFlag); !gate) co_return err(gate.error());
        auto planning = schedule_post_call_followup(act, notch_state(app), scheduling_context(gateway),
                                                    FollowUpContact{std::move(email), std::move(name), std::move(note)});
        co_return co_await std::move(planning);
      },
      ipc::optional_arg<std::string>("contactEmail"), ipc::optional_arg<std::string>("contactName"),
      ipc::optional_arg<std::string>("contextNote"), ipc::app_handle(), ipc::state<ActHandle>("act"),
      ipc::state<ask::GatewayHandle>("gateway"));
  commands.async(
      "voro_act_calendar_delete",
      [](std::string event_id, std::optional<std::string> title, ipc::App& app, ask::GatewayHandle& gateway,
         ActHandle& act) {
        return calendar_change(false, CalendarChange{std::move(event_id), std::move(title), {}, {}, {}, {}}, app,
                               gateway, act);
      },
      ipc::arg<std::string>("eventId"), ipc::optional_arg<std::string>("title"), ipc::app_handle(),
      ipc::state<ask::GatewayHandle>("gateway"), ipc::state<ActHandle>("act"));
  commands.async(
      "voro_act_calendar_update",
      [](std::string event_id, std::optional<std::string> title, std::optional<std::string> start,
         std::optional<std::int64_t> minutes, std::optional<std::vector<std::string>> attendees,
         std::optional<bool> add_meet, ipc::App& app, ask::GatewayHandle& gateway, ActHandle& act) {
        return calendar_change(true,
                               CalendarChange{std::move(event_id), std::move(title), std::move(start), minutes,
                                              std::move(attendees), add_meet},
                               app, gateway, act);
      },
      ipc::arg<std::string>("eventId"), ipc::optional_arg<std::string>("title"),
      ipc::optional_arg<std::string>("startIso"), ipc::optional_arg<std::int64_t>("durationMinutes"),
      ipc::optional_arg<std::vector<std::string>>("attendees"), ipc::optional_arg<bool>("addMeet"), ipc::app_handle(),
      ipc::state<ask::GatewayHandle>("gateway"), ipc::state<ActHandle>("act"));
  commands.sync(
      "voro_act_calendar_draft",
      [](ipc::App& app, ActHandle& act, const CalendarDraftRequest& draft) {
        return open_calendar_draft(act, notch_state(app), draft);
      },
      ipc::app_handle(), ipc::state<ActHandle>("act"), ipc::arg<CalendarDraftRequest>("draft"));
  commands.async(
      "home_calendar_google",
      [&runtime](ask::GatewayHandle& gateway, std::int32_t offset) {
        return home_calendar_google(runtime, gateway_clients(gateway), offset);
      },
      ipc::state<ask::GatewayHandle>("gateway"), ipc::arg<std::int32_t>("tzOffsetMinutes"));
  commands.sync(
      "voro_act_cancel", [](ipc::App& app, ActHandle& act) { return cancel_pending_act(act, notch_state(app)); },
      ipc::app_handle(), ipc::state<ActHandle>("act"));
}

}  // namespace voro::act
