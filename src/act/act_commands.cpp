#include "act/act_commands.h"

#include <memory>

#include "act/act_handle.h"
#include "act/compose.h"
#include "act/confirm.h"
#include "ask/gateway.h"
#include "feature_flags/feature_flags.h"
#include "notch/assistant_state.h"
#include "platform/desktop_shell.h"
#include "scheduling/reference_time.h"
#include "session/session_hooks.h"

namespace voro::act {
namespace {

SetVoroState notch_state(ipc::App& app) {
  return [&app](VoroState state) { return notch::set_voro_state(app, state); };
}

ConfirmPorts confirm_ports(ipc::App& app, ask::GatewayHandle& gateway) {
  return ConfirmPorts{
      .set_state = notch_state(app),
      .is_enabled = [](std::string_view flag) { return services::is_enabled(flag); },
      .client_for_request = [&gateway] { return gateway.client_for_request(); },
      .crm = app.states.get<CrmStepRunner>().get(),
      .local_offset_minutes = [] { return scheduling::local_utc_offset_minutes(std::chrono::system_clock::now()); },
  };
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

void register_act_commands(ipc::Dispatcher& commands) {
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
  commands.sync(
      "voro_act_cancel", [](ipc::App& app, ActHandle& act) { return cancel_pending_act(act, notch_state(app)); },
      ipc::app_handle(), ipc::state<ActHandle>("act"));
}

}  // namespace voro::act
