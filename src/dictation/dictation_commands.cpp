#include "dictation/dictation_commands.h"

#include <memory>
#include <string>

#include "dictation/delivery.h"
#include "dictation/media.h"
#include "dictation/session.h"
#include "dictation/voice_note.h"
#include "net/http_client.h"
#include "session/session_hooks.h"

namespace voro::dictation {
namespace {

// The focus probe and the ports built on it, kept together so the ports' references stay valid.
struct Desk {
  Desk(const DictationDevices& devices, ipc::App& app)
      : focus(devices.workspace, devices.focused,
              [&app] {
                const auto desktop = app.desktop.get();
                return desktop && desktop->is_main_thread();
              }),
        ports{devices.accessibility, focus,
              actions::InputPorts{devices.pasteboard, devices.keys, devices.clock,
                                  [this] { return focus.frontmost_paste_key(); }},
              start_detached_thread},
        runtime(devices.runtime),
        http(devices.runtime) {}

  FocusProbe focus;
  DictationPorts ports;
  net::Runtime& runtime;
  net::HttpClient http;  // GIPHY downloads: TLS verified, 4 s to connect
};

Result<nlohmann::ordered_json, std::string> delivered(Result<DictationDelivery, std::string> outcome) {
  if (!outcome) return err(std::move(outcome).error());
  return to_json(*outcome);
}

// What waits for the field probe, reads the focused field or pastes runs on the runtime's blocking pool: the probe
// reads again while the field is not back and a paste waits for the field to take the clipboard, and nothing a page
// or the notch draws may wait for that.
template <class Step>
net::Task<std::invoke_result_t<Step&>> off_main_thread(std::shared_ptr<Desk> desk, Step step) {
  co_return co_await desk->runtime.run_blocking(std::move(step));
}

// The coroutine holds its own request and the desk: a handler's arguments do not live past its first suspension.
net::Task<Result<nlohmann::ordered_json, std::string>> deliver_media_json(std::shared_ptr<Desk> desk,
                                                                         DictationSession& session,
                                                                         net::Runtime& runtime, MediaRequest request) {
  auto delivery = co_await deliver_media(desk->ports, session, runtime, desk->http, std::move(request));
  if (!delivery) co_return err(std::move(delivery.error()));
  co_return to_json(*delivery);
}

// A pasted note's file stays while the field's application may still read it, then goes; nothing waits for it.
ScheduleRemoval remove_after_lifetime(net::Runtime& runtime) {
  return [&runtime](std::filesystem::path path) {
    runtime.spawn([&runtime, path = std::move(path)]() -> net::Task<void> {
      (void)co_await runtime.sleep_for(kVoiceNoteLifetime);
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    });
  };
}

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
  commands.async(
      "voro_dictation_target",
      [desk](DictationSession& session, const std::string& id) {
        return off_main_thread(desk, [desk, &session, id]() -> std::optional<nlohmann::ordered_json> {
          const auto target = voro_dictation_target(desk->ports, session, id);
          if (!target) return std::nullopt;
          return to_json(*target);
        });
      },
      state(), session_id());
  commands.async(
      "voro_dictation_selected_text",
      [desk](DictationSession& session, const std::string& id) {
        return off_main_thread(desk,
                               [desk, &session, id] { return voro_dictation_selected_text(desk->ports, session, id); });
      },
      state(), session_id());
  commands.async(
      "voro_dictation_previous_text",
      [desk](DictationSession& session, const std::string& id) {
        return off_main_thread(desk,
                               [desk, &session, id] { return voro_dictation_previous_text(desk->ports, session, id); });
      },
      state(), session_id());
  commands.sync(
      "voro_dictation_cancel",
      [](DictationSession& session, const std::string& id) { return voro_dictation_cancel(session, id); }, state(),
      session_id());
  commands.sync(
      "voro_dictation_clear_sensitive_state", [](DictationSession& session) { session.purge_sensitive_state(); },
      state());
  commands.async(
      "voro_dictation_undo",
      [desk](DictationSession& session, const std::string& id) {
        return off_main_thread(desk, [desk, &session, id] { return voro_dictation_undo(desk->ports, session, id); });
      },
      state(), session_id());
  commands.async(
      "voro_dictation_replace_last",
      [desk](DictationSession& session, const std::string& id, const std::string& corrected) {
        return off_main_thread(desk, [desk, &session, id, corrected] {
          return delivered(voro_dictation_replace_last(desk->ports, session, id, corrected));
        });
      },
      state(), session_id(), text());
  commands.async(
      "voro_dictation_deliver_media",
      [desk, &runtime = devices.runtime](DictationSession& session, const std::string& id,
                                         const std::string& leading_text, const std::string& content_url,
                                         const std::string& source_url, const std::string& alt_text) {
        return deliver_media_json(desk, session, runtime, {id, leading_text, content_url, source_url, alt_text});
      },
      state(), session_id(), ipc::arg<std::string>("leadingText"), ipc::arg<std::string>("contentUrl"),
      ipc::arg<std::string>("sourceUrl"), ipc::arg<std::string>("altText"));
  commands.async(
      "voro_dictation_deliver_voice_note",
      [desk, remove_later = remove_after_lifetime(devices.runtime)](
          DictationSession& session, const std::string& id, const std::string& audio, const std::string& content_type,
          const std::string& transcript) {
        return off_main_thread(desk, [desk, remove_later, &session, note = VoiceNote{id, audio, content_type, transcript}] {
          return delivered(deliver_voice_note(desk->ports, session, note, remove_later));
        });
      },
      state(), session_id(), ipc::arg<std::string>("audioBase64"), ipc::arg<std::string>("contentType"),
      ipc::arg<std::string>("transcript"));
  for (const bool reactivate : {false, true}) {
    commands.async(
        reactivate ? "voro_dictation_deliver_picker_text" : "voro_dictation_deliver",
        [desk, reactivate](DictationSession& session, const std::string& id, const std::string& dictated) {
          return off_main_thread(desk, [desk, reactivate, &session, id, dictated] {
            return delivered(deliver_text(desk->ports, session, id, dictated, reactivate));
          });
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
