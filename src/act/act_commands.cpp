#include "act/act_commands.h"

#include <memory>

#include "act/act_handle.h"
#include "act/calendar_changes.h"
#include "act/compose.h"
#include "act/confirm.h"
#include "act/home_calendar.h"
#include "act/planner.h"
#include "act/scheduling_planners.h"
#include "act/scheduling_replies.h"
#include "act/scheduling_send.h"
#include "ask/gateway.h"
#include "feature_flags/feature_flags.h"
#include "notch/assistant_state.h"
#include "platform/desktop_shell.h"
#include "base/text.h"
#include "base/time_zone_label.h"
#include "context/commands.h"
#include "platform/screen_capture.h"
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
      .local_offset_at = scheduling::local_utc_offset_minutes,
  };
}

// The newest capture's context and, when it holds little text, a picture of the screen; nothing of either when
// screen context or the screen is not available.
std::function<ScreenInputs()> screen_reader(ipc::App& app) {
  const auto context = app.states.get<context::ContextHandle>();
  const auto screen = app.states.get<platform::ScreenCapture>();
  if (!context || !context->engine) return [] { return ScreenInputs{}; };
  return [engine = context->engine, screen] {
    ScreenInputs inputs;
    if (screen) inputs.vision = ActHandle::capture_vision(*engine, *screen);
    inputs.context = ActHandle::build_context(*engine);
    return inputs;
  };
}

PlannerPorts planner_ports(ipc::App& app, ask::GatewayHandle& gateway, net::Runtime& runtime) {
  return PlannerPorts{
      .set_state = notch_state(app),
      .is_enabled = [](std::string_view flag) { return services::is_enabled(flag); },
      .scheduling = scheduling_context(gateway),
      .fresh_clients = [&gateway] { return gateway.client_for_request_fresh(); },
      .read_screen = screen_reader(app),
      .runtime = &runtime,
  };
}

// A request the command refused answers its text and leaves the notch as it is.
ipc::Task<Result<ActPreview, std::string>> plan(ipc::App& app, ask::GatewayHandle& gateway, ActHandle& act,
                                                net::Runtime& runtime, Result<std::string, std::string> request,
                                                PlanMode mode) {
  if (!request) co_return err(std::move(request.error()));
  auto planning = voro_act_plan_internal(act, planner_ports(app, gateway, runtime), std::move(*request), mode);
  co_return co_await std::move(planning);
}

ipc::Task<Result<std::vector<SchedulingReplyPreview>, std::string>> checked_replies(
    ClientSource clients, std::shared_ptr<platform::EventEmitter> events) {
  if (auto gate = services::feature_gate(services::kSchedulingActFlag); !gate) co_return err(gate.error());
  auto checking =
      check_scheduling_replies(std::move(clients), std::move(events), scheduling::local_zone_rules());
  co_return co_await std::move(checking);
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
      const auto desktop = app.desktop.get();
      if (!desktop) return err(std::string("no desktop session"));
      return desktop->open_url(url);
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
  commands.async(
      "voro_act_plan",
      [&runtime](std::string intent, ipc::App& app, ask::GatewayHandle& gateway, ActHandle& act) {
        return plan(app, gateway, act, runtime, std::move(intent), PlanMode::kRequest);
      },
      ipc::arg<std::string>("intent"), ipc::app_handle(), ipc::state<ask::GatewayHandle>("gateway"),
      ipc::state<ActHandle>("act"));
  commands.async(
      "voro_act_pick_email_recipient",
      [&runtime](const std::string& base_intent, const std::string& email, ipc::App& app, ask::GatewayHandle& gateway,
                 ActHandle& act) {
        return plan(app, gateway, act, runtime, intent_with_selected_recipient(base_intent, trim(email)),
                    PlanMode::kRequest);
      },
      ipc::arg<std::string>("baseIntent"), ipc::arg<std::string>("email"), ipc::app_handle(),
      ipc::state<ask::GatewayHandle>("gateway"), ipc::state<ActHandle>("act"));
  commands.async(
      "voro_act_calendar_event_from_source",
      [&runtime](const std::string& title, const std::string& details, ipc::App& app, ask::GatewayHandle& gateway,
                 ActHandle& act) {
        return plan(app, gateway, act, runtime, calendar_event_source_request(title, details),
                    PlanMode::kCalendarFromSource);
      },
      ipc::arg<std::string>("title"), ipc::arg<std::string>("sourceDetails"), ipc::app_handle(),
      ipc::state<ask::GatewayHandle>("gateway"), ipc::state<ActHandle>("act"));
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
  commands.async(
      "voro_act_scheduling_send",
      [](std::string subject, std::string body, std::string recipient_email, std::string recipient_name,
         std::optional<std::string> company_name, std::optional<std::string> contact_id,
         std::optional<std::string> company_id, std::vector<protocol::ProposedSlot> slots, std::int32_t minutes,
         std::vector<protocol::SchedulingTeamMember> team, std::optional<protocol::SchedulingProposalStyle> style,
         std::optional<std::int32_t> offset, ipc::App& app,
         ask::GatewayHandle& gateway) -> ipc::Task<Result<std::string, std::string>> {
        if (auto gate = services::feature_gate(services::kSchedulingActFlag); !gate) co_return err(gate.error());
        auto sending = send_scheduling_proposal(
            gateway_clients(gateway), notch_state(app),
            ProposalToSend{std::move(subject), std::move(body), std::move(recipient_email), std::move(recipient_name),
                           std::move(company_name), std::move(contact_id), std::move(company_id), std::move(slots),
                           minutes, std::move(team), style, offset});
        co_return co_await std::move(sending);
      },
      ipc::arg<std::string>("subject"), ipc::arg<std::string>("body"), ipc::arg<std::string>("recipientEmail"),
      ipc::arg<std::string>("recipientName"), ipc::optional_arg<std::string>("companyName"),
      ipc::optional_arg<std::string>("contactId"), ipc::optional_arg<std::string>("companyId"),
      ipc::arg<std::vector<protocol::ProposedSlot>>("proposedSlots"), ipc::arg<std::int32_t>("durationMinutes"),
      ipc::arg<std::vector<protocol::SchedulingTeamMember>>("internalTeam"),
      ipc::optional_arg<protocol::SchedulingProposalStyle>("style"), ipc::optional_arg<std::int32_t>("tzOffsetMinutes"),
      ipc::app_handle(), ipc::state<ask::GatewayHandle>("gateway"));
  commands.async(
      "voro_act_scheduling_book",
      [](std::string proposal_id, std::string title, std::string start, std::int64_t minutes, std::string recipient,
         std::vector<protocol::SchedulingTeamMember> team, bool add_meet, ipc::App& app,
         ask::GatewayHandle& gateway) -> ipc::Task<Result<std::string, std::string>> {
        if (auto gate = services::feature_gate(services::kSchedulingActFlag); !gate) co_return err(gate.error());
        auto booking = book_scheduling_slot(
            gateway_clients(gateway), notch_state(app), app.states.get<CrmStepRunner>().get(),
            scheduling::current_reference_time(system_clock()),
            SlotToBook{std::move(proposal_id), std::move(title), std::move(start), minutes, std::move(recipient),
                       std::move(team), add_meet});
        co_return co_await std::move(booking);
      },
      ipc::arg<std::string>("proposalId"), ipc::arg<std::string>("title"), ipc::arg<std::string>("startIso"),
      ipc::arg<std::int64_t>("durationMinutes"), ipc::arg<std::string>("recipientEmail"),
      ipc::arg<std::vector<protocol::SchedulingTeamMember>>("internalTeam"), ipc::arg<bool>("addMeet"),
      ipc::app_handle(), ipc::state<ask::GatewayHandle>("gateway"));
  commands.async(
      "voro_scheduling_check_replies",
      [](ipc::App& app, ask::GatewayHandle& gateway) {
        // The emitter is read here, on the main thread, where the shell replaces it.
        return checked_replies(gateway_clients(gateway), app.events.get());
      },
      ipc::app_handle(), ipc::state<ask::GatewayHandle>("gateway"));
  commands.async(
      "voro_scheduling_select_slot",
      [](std::string proposal_id, std::uint64_t slot_index,
         ask::GatewayHandle& gateway) -> ipc::Task<Result<SchedulingReplyPreview, std::string>> {
        if (auto gate = services::feature_gate(services::kSchedulingActFlag); !gate) co_return err(gate.error());
        auto selecting = select_scheduling_slot(gateway_clients(gateway), std::move(proposal_id), slot_index,
                                                scheduling::local_zone_rules());
        co_return co_await std::move(selecting);
      },
      ipc::arg<std::string>("proposalId"), ipc::arg<std::uint64_t>("slotIndex"),
      ipc::state<ask::GatewayHandle>("gateway"));
  commands.async(
      "scheduling_list_replied",
      [](ask::GatewayHandle& gateway) -> ipc::Task<Result<std::vector<SchedulingReplyPreview>, std::string>> {
        if (!services::is_enabled(services::kSchedulingActFlag)) co_return std::vector<SchedulingReplyPreview>{};
        auto listing = list_replied_proposals(gateway_clients(gateway), scheduling::local_zone_rules());
        co_return co_await std::move(listing);
      },
      ipc::state<ask::GatewayHandle>("gateway"));
  commands.async(
      "scheduling_list_waiting",
      [](ask::GatewayHandle& gateway)
          -> ipc::Task<Result<std::vector<protocol::SchedulingProposalResponse>, std::string>> {
        if (!services::is_enabled(services::kSchedulingActFlag)) {
          co_return std::vector<protocol::SchedulingProposalResponse>{};
        }
        auto listing = list_waiting_proposals(gateway_clients(gateway));
        co_return co_await std::move(listing);
      },
      ipc::state<ask::GatewayHandle>("gateway"));
  commands.sync(
      "voro_act_cancel", [](ipc::App& app, ActHandle& act) { return cancel_pending_act(act, notch_state(app)); },
      ipc::app_handle(), ipc::state<ActHandle>("act"));
}

}  // namespace voro::act
