#include "dictation/dictation_commands.h"

#include <memory>
#include <string>

#include "dictation/delivery.h"
#include "dictation/session.h"
#include "session/session_hooks.h"

namespace voro::dictation {
namespace {

// The focus probe and the ports built on it, kept together so the ports' references stay valid.
struct Desk {
  Desk(const DictationDevices& devices, ipc::App& app)
      : focus(devices.workspace, devices.focused,
              [&app] { return app.desktop != nullptr && app.desktop->is_main_thread(); }),
        ports{devices.accessibility, focus,
              actions::InputPorts{devices.pasteboard, devices.keys, devices.clock,
                                  [this] { return focus.frontmost_app_kind() == "terminal"; }},
              start_detached_thread} {}

  FocusProbe focus;
  DictationPorts ports;
};

}  // namespace

void register_dictation_session(ipc::StateRegistry& states) { states.emplace<DictationSession>(); }

void install_dictation_session_hooks(ipc::App& app) {
  client::install_session_hooks(app, [](client::SessionHooks& hooks) {
    hooks.purge_dictation = [](ipc::App& handle) {
      if (auto session = handle.states.get<DictationSession>()) session->purge_sensitive_state();
    };
  });
}

std::function<void(ipc::App&)> register_dictation_commands(ipc::Dispatcher& commands,
                                                           const DictationDevices& devices) {
  auto desk = std::make_shared<Desk>(devices, commands.app());
  // The executor's paste and type_text go through the same clipboard and keys.
  commands.app().states.manage(std::make_shared<actions::InputPorts>(desk->ports.input));
  // Draft replies probe the focused field with the same probe.
  commands.app().states.manage(std::shared_ptr<FocusProbe>(desk, &desk->focus));
  const auto state = [] { return ipc::state<DictationSession>("state"); };
  const auto session_id = [] { return ipc::arg<std::string>("sessionId"); };
  const auto text = [] { return ipc::arg<std::string>("text"); };

  commands.sync(
      "voro_dictation_begin",
      [desk](DictationSession& session) { return to_json(session.current_or_capture_target(desk->ports)); }, state());
  commands.sync(
      "voro_dictation_target",
      [desk](DictationSession& session, const std::string& id) -> std::optional<nlohmann::ordered_json> {
        const auto target = voro_dictation_target(desk->ports, session, id);
        if (!target) return std::nullopt;
        return to_json(*target);
      },
      state(), session_id());
  commands.sync(
      "voro_dictation_selected_text",
      [desk](DictationSession& session, const std::string& id) {
        return voro_dictation_selected_text(desk->ports, session, id);
      },
      state(), session_id());
  commands.sync(
      "voro_dictation_previous_text",
      [desk](DictationSession& session, const std::string& id) {
        return voro_dictation_previous_text(desk->ports, session, id);
      },
      state(), session_id());
  commands.sync(
      "voro_dictation_cancel",
      [](DictationSession& session, const std::string& id) { return voro_dictation_cancel(session, id); }, state(),
      session_id());
  commands.sync(
      "voro_dictation_clear_sensitive_state", [](DictationSession& session) { session.purge_sensitive_state(); },
      state());
  commands.sync(
      "voro_dictation_undo",
      [desk](DictationSession& session, const std::string& id) { return voro_dictation_undo(desk->ports, session, id); },
      state(), session_id());
  const auto delivered = [](Result<DictationDelivery, std::string> outcome)
      -> Result<nlohmann::ordered_json, std::string> {
    if (!outcome) return err(std::move(outcome).error());
    return to_json(*outcome);
  };
  commands.sync(
      "voro_dictation_replace_last",
      [desk, delivered](DictationSession& session, const std::string& id, const std::string& corrected) {
        return delivered(voro_dictation_replace_last(desk->ports, session, id, corrected));
      },
      state(), session_id(), text());
  for (const bool reactivate : {false, true}) {
    commands.sync(
        reactivate ? "voro_dictation_deliver_picker_text" : "voro_dictation_deliver",
        [desk, delivered, reactivate](DictationSession& session, const std::string& id, const std::string& dictated) {
          return delivered(deliver_text(desk->ports, session, id, dictated, reactivate));
        },
        state(), session_id(), text());
  }
  return [desk](ipc::App& app) {
    if (auto session = app.states.get<DictationSession>()) {
      static_cast<void>(session->current_or_capture_target(desk->ports));
    }
  };
}

}  // namespace voro::dictation
