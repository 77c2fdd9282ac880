#include "services/permissions.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"
#include "net/oneshot.h"
#include "services/audio_capture_probe.h"

namespace voro::services {

namespace json = protocol::json;
using platform::MicrophoneStatus;

const json::RecordDesc& describe(json::Tag<PermissionStatus>) {
  static const json::RecordDesc desc = json::record<PermissionStatus>("PermissionStatus", {
      json::required<&PermissionStatus::screen_recording>("screen_recording"),
      json::required<&PermissionStatus::accessibility>("accessibility"),
      json::required<&PermissionStatus::input_monitoring>("input_monitoring"),
      json::required<&PermissionStatus::microphone>("microphone"),
      json::required<&PermissionStatus::system_audio>("system_audio"),
      json::required<&PermissionStatus::calendar>("calendar"),
  });
  return desc;
}

namespace {

constexpr std::string_view kPermissionsLogTarget = "voro_desktop_lib::permissions";
constexpr std::chrono::seconds kCalendarScriptLimit{10};
constexpr std::string_view kCalendarScript =
    "ObjC.import('EventKit'); function run(){ var s = Number($.EKEventStore.authorizationStatusForEntityType(0)); "
    "return (s === 4 || s === 3) ? \"1\" : \"0\"; }";

// The command that opens each permission's settings pane.
struct SettingsPaneCommand {
  std::string_view command;
  platform::SettingsPane pane;
};
constexpr SettingsPaneCommand kSettingsPanes[] = {
    {"open_calendar_settings", platform::SettingsPane::Calendar},
    {"open_microphone_settings", platform::SettingsPane::Microphone},
    {"open_system_audio_settings", platform::SettingsPane::SystemAudio},
    {"open_accessibility_settings", platform::SettingsPane::Accessibility},
    {"open_input_monitoring_settings", platform::SettingsPane::InputMonitoring},
    {"open_screen_recording_settings", platform::SettingsPane::ScreenRecording},
};

// Set by the first accessibility request that finds the process untrusted: the prompt is shown once per process.
std::atomic<bool>& accessibility_prompt_requested() {
  static std::atomic<bool> requested{false};
  return requested;
}

struct RequestTexts {
  std::string_view could_not_start;
  std::string_view timed_out;
};
constexpr RequestTexts kRequestTexts{"Could not start permission request: {}", "permission request timed out"};
constexpr RequestTexts kMicrophoneTexts{"Could not request Microphone permission: {}",
                                        "Microphone permission prompt timed out"};

// A prompt sends one answer; one sent after the wait ended comes back from try_send and is dropped.
using Prompt = std::function<void(net::OneShotSender<bool>&)>;
using Request = ipc::Task<Result<bool, std::string>>;

// Shows a prompt through the main thread and waits for its answer, at most `limit`. A prompt answered after the
// time-out stays on screen; its answer goes nowhere.
Request prompt_and_wait(ipc::App& app, net::Runtime& runtime, Prompt prompt, std::chrono::seconds limit,
                        RequestTexts texts) {
  const auto desktop = app.desktop.get();
  if (!desktop) co_return err(fmt::format(fmt::runtime(texts.could_not_start), "no desktop session"));
  auto [sender, receiver] = net::make_oneshot<bool>();
  // The limit runs from the moment the prompt is asked for.
  const auto deadline = runtime.deadline_after(limit);
  const auto token = deadline.token();
  auto shared_sender = std::make_shared<net::OneShotSender<bool>>(std::move(sender));
  desktop->run_on_main([shared_sender, prompt = std::move(prompt)] { prompt(*shared_sender); });
  shared_sender.reset();  // the main-thread task holds the only sender: dropping it unsent wakes the wait
  const std::optional<bool> granted = co_await receiver.receive(token);
  if (!granted) co_return err(std::string(texts.timed_out));
  co_return *granted;
}

// What one request does around its prompt. `after_prompt_only`: a grant found by the preflight skips the step.
struct RequestSteps {
  std::function<bool()> preflight;
  Prompt prompt;
  std::chrono::seconds limit;
  std::function<void(ipc::App&)> after_grant;
  bool after_prompt_only = false;
};

Request request_with_preflight(ipc::App& app, PermissionPorts& ports, RequestSteps steps) {
  if (steps.preflight()) {
    if (steps.after_grant && !steps.after_prompt_only) steps.after_grant(app);
    co_return true;
  }
  auto answer = co_await prompt_and_wait(app, ports.runtime, std::move(steps.prompt), steps.limit, kRequestTexts);
  const auto& after_grant = steps.after_grant;
  if (answer && *answer && after_grant) after_grant(app);
  co_return answer;
}

Request request_accessibility(ipc::App& app, PermissionPorts& ports) {
  if (ports.platform.accessibility_trusted()) co_return true;
  if (accessibility_prompt_requested().exchange(true)) co_return false;
  Prompt prompt = [&platform = ports.platform](auto& sender) { sender.try_send(platform.prompt_accessibility()); };
  auto answer = co_await prompt_and_wait(app, ports.runtime, std::move(prompt), kShortPromptLimit, kRequestTexts);
  co_return answer;
}

Request request_microphone(ipc::App& app, PermissionPorts& ports) {
  switch (ports.platform.microphone_status()) {
    case MicrophoneStatus::Authorized:
      co_return true;
    case MicrophoneStatus::Restricted:
    case MicrophoneStatus::Denied:
      co_return false;
    case MicrophoneStatus::NotDetermined:
    case MicrophoneStatus::Unknown:
      break;
  }
  Prompt prompt = [&platform = ports.platform](net::OneShotSender<bool>& sender) {
    auto shared = std::make_shared<net::OneShotSender<bool>>(std::move(sender));
    platform.prompt_microphone([shared](bool granted) { shared->try_send(granted); });
  };
  auto answer = co_await prompt_and_wait(app, ports.runtime, std::move(prompt), kLongPromptLimit, kMicrophoneTexts);
  co_return answer;
}

void probe_system_audio(platform::AudioCapturePort& audio, net::OneShotSender<bool>& sender) {
  auto probed = audio.probe_process_tap();
  if (!probed) log::info(kPermissionsLogTarget, "system audio tap probe failed", {{"error", probed.error()}});
  sender.try_send(static_cast<bool>(probed));
}

}  // namespace

bool calendar_granted(platform::ScriptRunner& scripts) {
  auto ran = scripts.run("osascript", {"-l", "JavaScript", "-e", std::string(kCalendarScript)}, kCalendarScriptLimit);
  if (!ran || ran->exit_status != 0) return false;
  std::string_view out = ran->standard_output;
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  out.remove_prefix(std::min(out.size(), out.find_first_not_of(kSpace)));
  if (const auto last = out.find_last_not_of(kSpace); last != std::string_view::npos) out = out.substr(0, last + 1);
  return out == "1";
}

PermissionStatus get_permission_status(ipc::App& app, PermissionPorts& ports) {
  auto& platform = ports.platform;
  PermissionStatus status;
  status.screen_recording = platform.screen_capture_granted();
  status.accessibility = platform.accessibility_trusted();
  status.input_monitoring = platform.input_monitoring_granted();
  status.microphone = platform.microphone_status() == MicrophoneStatus::Authorized;
  // Capturing what is played needs the audio port's access (the screen-capture permission where the capture
  // goes through the screen), or a capture of it that already worked.
  status.system_audio = ports.audio.capture_access_granted() || audio_capture_probe().load();
  status.calendar = calendar_granted(ports.scripts);
  if (ports.hooks.register_hotkeys) ports.hooks.register_hotkeys(app);
  if (status.screen_recording && ports.hooks.start_screen_context) ports.hooks.start_screen_context(app);
  return status;
}

void register_permission_commands(ipc::Dispatcher& commands, PermissionPorts held) {
  // Held by the handlers, so the ports are there for as long as the dispatcher.
  const auto ports = std::make_shared<PermissionPorts>(std::move(held));
  commands.sync("get_permission_status", [ports](ipc::App& app) { return get_permission_status(app, *ports); },
                ipc::app_handle());
  auto& platform = ports->platform;
  for (const auto& pane : kSettingsPanes) {
    commands.sync(pane.command, [&platform, pane = pane.pane] { return platform.open_settings(pane); });
  }
  commands.async(
      "request_accessibility_access", [ports](ipc::App& app) { return request_accessibility(app, *ports); },
      ipc::app_handle());
  commands.async(
      "request_microphone_access", [ports](ipc::App& app) { return request_microphone(app, *ports); },
      ipc::app_handle());
  commands.async(
      "request_screen_recording_access",
      [ports, &platform](ipc::App& app) {
        return request_with_preflight(
            app, *ports,
            {.preflight = [&platform] { return platform.screen_capture_granted(); },
             .prompt = [&platform](auto& sender) { sender.try_send(platform.prompt_screen_recording()); },
             .limit = kLongPromptLimit,
             .after_grant = ports->hooks.start_screen_context});
      },
      ipc::app_handle());
  commands.async(
      "request_system_audio_access",
      [ports](ipc::App& app) {
        return request_with_preflight(
            app, *ports,
            {.preflight = [&audio = ports->audio] { return audio.capture_access_granted(); },
             .prompt = [&audio = ports->audio](auto& sender) { probe_system_audio(audio, sender); },
             .limit = kLongPromptLimit,
             .after_grant = [](ipc::App&) { audio_capture_probe().store(true); },
             .after_prompt_only = true});
      },
      ipc::app_handle());
  commands.async(
      "request_input_monitoring_access",
      [ports, &platform](ipc::App& app) {
        return request_with_preflight(
            app, *ports,
            {.preflight = [&platform] { return platform.input_monitoring_granted(); },
             .prompt = [&platform](auto& sender) { sender.try_send(platform.prompt_input_monitoring()); },
             .limit = kShortPromptLimit,
             .after_grant = ports->hooks.register_hotkeys});
      },
      ipc::app_handle());
}

}  // namespace voro::services
