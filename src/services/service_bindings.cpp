#include "services/service_bindings.h"

#include <optional>
#include <string>

#include "services/app_prefs_commands.h"
#include "services/relaunch.h"
#include "services/updater.h"

namespace voro::services {

void register_services_commands(ipc::Dispatcher& commands, const ServicePorts& ports) {
  using ipc::app_handle;
  using ipc::arg;
  using ipc::optional_arg;
  using ipc::state;

  commands.sync("get_app_preferences", [](AppPrefsHandle& prefs) { return get_app_preferences(prefs); },
                state<AppPrefsHandle>("prefs"));
  commands.sync(
      "set_signals_enabled", [](AppPrefsHandle& prefs, bool enabled) { return set_signals_enabled(prefs, enabled); },
      state<AppPrefsHandle>("prefs"), arg<bool>("enabled"));
  commands.sync(
      "set_transcript_rail_open", [](AppPrefsHandle& prefs, bool open) { return set_transcript_rail_open(prefs, open); },
      state<AppPrefsHandle>("prefs"), arg<bool>("open"));
  commands.sync(
      "set_ui_visible_in_screen_capture",
      [&windows = ports.windows](AppPrefsHandle& prefs, bool visible) {
        return set_ui_visible_in_screen_capture(windows, prefs, visible);
      },
      state<AppPrefsHandle>("prefs"), arg<bool>("visible"));
  commands.sync(
      "set_microphone_device_id",
      [](ipc::App& app, AppPrefsHandle& prefs, const std::optional<std::string>& device_id) {
        return set_microphone_device_id(*app.events.get(), prefs, device_id);
      },
      app_handle(), state<AppPrefsHandle>("prefs"), optional_arg<std::string>("device_id"));
  commands.sync(
      "set_speaker_device_id",
      [](ipc::App& app, AppPrefsHandle& prefs, const std::optional<std::string>& device_id) {
        return set_speaker_device_id(*app.events.get(), prefs, device_id);
      },
      app_handle(), state<AppPrefsHandle>("prefs"), optional_arg<std::string>("device_id"));
  commands.sync(
      "precall_nudge_was_shown",
      [](AppPrefsHandle& prefs, const std::string& event_id) { return precall_nudge_was_shown(prefs, event_id); },
      state<AppPrefsHandle>("prefs"), arg<std::string>("event_id"));
  commands.sync(
      "mark_precall_nudge_shown",
      [](AppPrefsHandle& prefs, const std::string& event_id) { return mark_precall_nudge_shown(prefs, event_id); },
      state<AppPrefsHandle>("prefs"), arg<std::string>("event_id"));

  commands.sync("get_update_status", [](Updater& updater) { return updater.snapshot(); }, state<Updater>("updater"));
  commands.sync("pending_update", [](Updater& updater) { return updater.pending_update(); },
                state<Updater>("updater"));
  // Both wait on the network for up to the updater's request limits: on the blocking pool, never on the threads
  // every other asynchronous command needs.
  commands.async(
      "check_for_update",
      [&runtime = ports.runtime](Updater& updater) -> ipc::Task<UpdateStatus> {
        co_return co_await runtime.run_blocking([&updater] { return updater.check_for_update(); });
      },
      state<Updater>("updater"));
  commands.async(
      "install_update",
      [&runtime = ports.runtime](Updater& updater) -> ipc::Task<Result<void, std::string>> {
        co_return co_await runtime.run_blocking([&updater] { return updater.install_update(); });
      },
      state<Updater>("updater"));
  commands.sync("restart_app", [&process = ports.process] { restart_app(process); });
}

}  // namespace voro::services
