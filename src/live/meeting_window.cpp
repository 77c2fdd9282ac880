#include "live/meeting_window.h"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "live/call_status_log.h"
#include "live/call_stream_events.h"
#include "live/call_stream_state.h"
#include "live/call_stream_task.h"
#include "services/app_prefs.h"
#include "services/content_protection.h"
#include "session/session_hooks.h"
#include "webapp/generated_context.h"

namespace voro::live {
namespace {

using ipc::app_handle;
using ipc::arg;
using ipc::optional_arg;
using ipc::state;
using Done = Result<void, std::string>;

constexpr std::string_view kMeetingWindowLogTarget = "voro_desktop_lib::meeting_window";

// The guest-audio report shares "voro://call-audio-status" with the captures' health and the service's status.
struct CaptureUnavailableStatus {
  std::string call_id;
  std::uint64_t stream_generation = 0;
  std::string source = "customer";
  std::string stage = "capture";
  std::string status = "failed";
  std::string health_event = "capture_unavailable";
  std::string message = std::string(kGuestAudioMissingText);
};

const protocol::json::RecordDesc& describe(protocol::json::Tag<CaptureUnavailableStatus>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<CaptureUnavailableStatus>("CaptureUnavailableStatus", {
      json::required<&CaptureUnavailableStatus::call_id>("call_id"),
      json::required<&CaptureUnavailableStatus::stream_generation>("stream_generation"),
      json::required<&CaptureUnavailableStatus::source>("source"),
      json::required<&CaptureUnavailableStatus::stage>("stage"),
      json::required<&CaptureUnavailableStatus::status>("status"),
      json::required<&CaptureUnavailableStatus::health_event>("health_event"),
      json::required<&CaptureUnavailableStatus::message>("message"),
  });
  return desc;
}

// The arguments of meeting_open and meeting_prepare.
struct MeetingDetails {
  std::string call_id;
  std::uint64_t stream_generation = 0;
  std::optional<std::string> platform;
  std::optional<std::string> contact_name;
  std::optional<std::int64_t> started_at_ms;
  std::optional<std::string> title;
  bool customer_capture_unavailable = false;

  MeetingContext context() const {
    return MeetingContext{call_id,      stream_generation,           platform,
                          contact_name, started_at_ms,               title,
                          customer_capture_unavailable, customer_capture_unavailable};
  }
};

std::string window_not_found() { return fmt::format("window not found: {}", kMeetingWindow); }

template <class T>
Done emit(ipc::App& app, std::string_view event, const T& payload) {
  return app.events->emit(event, protocol::json::to_raw(payload));
}

// The stream is still the one named and its sign-in still holds; the session itself is not needed here.
Done admit(CallStreamState& stream, const std::string& call_id, std::uint64_t stream_generation) {
  auto session = authorized_call_stream_session(stream, call_id, stream_generation);
  if (!session) return err(std::move(session.error()));
  return {};
}

void hide_window_now(ipc::App& app) {
  const auto desktop = app.desktop.get();
  if (!desktop) return;
  auto& windows = desktop->windows();
  if (windows.exists(kMeetingWindow)) (void)windows.hide(kMeetingWindow);
}

void apply_preferences(ipc::App& app, platform::ContentProtection& protection) {
  const auto prefs = app.states.get<services::AppPrefsHandle>();
  services::apply_to_window(protection, prefs.get(), kMeetingWindow);
}

// Builds the window from its declaration on the first open, then shows and focuses it.
Done show_meeting_window(ipc::App& app, platform::ContentProtection& protection) {
  const auto desktop = app.desktop.get();
  if (!desktop) return err(window_not_found());
  auto& windows = desktop->windows();
  if (!windows.exists(kMeetingWindow)) {
    const webapp::WindowDeclaration* declaration = nullptr;
    if (app.context) {
      for (const auto& declared : app.context->windows) {
        if (declared.label == kMeetingWindow) declaration = &declared;
      }
    }
    if (declaration == nullptr) {
      log::error(kMeetingWindowLogTarget,
                 fmt::format("meeting window missing from {}", webapp::kWindowDeclarationsFile));
      return err(window_not_found());
    }
    if (auto created = windows.create(*declaration); !created) return created;
    attach_close_to_hide(app);
  }
  apply_preferences(app, protection);
  (void)windows.unminimize(kMeetingWindow);
  if (auto shown = windows.show(kMeetingWindow); !shown) return shown;
  return windows.focus(kMeetingWindow);
}

// The close button: the window hides, the call's capture freezes and the pages are asked to end the call. The
// context stays until the pages close the meeting.
void on_meeting_close_requested(ipc::App& app) {
  const auto meeting = app.states.get<MeetingState>();
  const auto target = meeting ? meeting_stream_target(*meeting) : std::nullopt;
  hide_window_now(app);
  if (!target) return;
  if (const auto stream = app.states.get<CallStreamState>()) {
    if (auto frozen = prepare_call_end_for_target(app, *stream, target->call_id, target->stream_generation);
        !frozen) {
      log::warn(kMeetingWindowLogTarget, "failed to freeze call capture from meeting close",
                {{"error", frozen.error()}});
    }
  }
  (void)emit(app, kMeetingEndRequestedEvent, *target);
}

Done meeting_open(ipc::App& app, platform::ContentProtection& protection, MeetingState& meeting,
                  CallStreamState& stream, const MeetingDetails& details) {
  if (auto admitted = admit(stream, details.call_id, details.stream_generation); !admitted) return admitted;
  // A page that loads on this first show reads the stored context, the guest's audio as reported included.
  const MeetingContext context = store_meeting_context(meeting, details.context());
  if (auto shown = show_meeting_window(app, protection); !shown) {
    force_close_meeting(app);
    return shown;
  }
  (void)emit(app, kMeetingContextEvent, context);
  if (auto admitted = admit(stream, details.call_id, details.stream_generation); !admitted) {
    force_close_meeting(app);
    return admitted;
  }
  return {};
}

Done meeting_prepare(ipc::App& app, MeetingState& meeting, CallStreamState& stream, const MeetingDetails& details) {
  if (auto admitted = admit(stream, details.call_id, details.stream_generation); !admitted) return admitted;
  const MeetingContext context = store_meeting_context(meeting, details.context());
  if (auto admitted = admit(stream, details.call_id, details.stream_generation); !admitted) {
    clear_meeting_context_for_target(meeting, details.call_id, details.stream_generation);
    return admitted;
  }
  return emit(app, kMeetingContextEvent, context);
}

Done meeting_request_end(ipc::App& app, MeetingState& meeting, CallStreamState& stream, const std::string& call_id,
                         std::uint64_t stream_generation) {
  auto target = meeting_teardown_target(meeting, call_id, stream_generation);
  if (!target) return err(std::move(target.error()));
  if (auto frozen = prepare_call_end_for_target(app, stream, call_id, stream_generation); !frozen) return frozen;
  force_close_meeting(app);
  return emit(app, kMeetingEndRequestedEvent, *target);
}

Done meeting_return_to_notch(ipc::App& app, MeetingState& meeting, CallStreamState& stream,
                             const std::string& call_id, std::uint64_t stream_generation) {
  auto target = meeting_teardown_target(meeting, call_id, stream_generation);
  if (!target) return err(std::move(target.error()));
  if (auto admitted = admit(stream, call_id, stream_generation); !admitted) return admitted;
  if (const auto desktop = app.desktop.get(); desktop && desktop->windows().exists(kMeetingWindow)) {
    if (auto hidden = desktop->windows().hide(kMeetingWindow); !hidden) return hidden;
  }
  if (auto admitted = admit(stream, call_id, stream_generation); !admitted) {
    clear_meeting_context_for_target(meeting, call_id, stream_generation);
    return admitted;
  }
  return emit(app, kMeetingReturnedToNotchEvent, *target);
}

Done notch_live_call_request_end(ipc::App& app, CallStreamState& stream, const std::string& call_id,
                                 std::uint64_t stream_generation) {
  if (auto admitted = admit(stream, call_id, stream_generation); !admitted) return admitted;
  if (auto frozen = prepare_call_end_for_target(app, stream, call_id, stream_generation); !frozen) return frozen;
  return emit(app, kMeetingEndRequestedEvent, MeetingStreamTarget{call_id, stream_generation});
}

// A request the window relays to the pages as it stands.
Done relay_request(ipc::App& app, MeetingState& meeting, std::string_view event, const std::string& call_id,
                   std::uint64_t stream_generation) {
  auto target = meeting_teardown_target(meeting, call_id, stream_generation);
  if (!target) return err(std::move(target.error()));
  return emit(app, event, *target);
}

Done meeting_report_customer_capture_unavailable(ipc::App& app, MeetingState& meeting, CallStreamState& stream,
                                                 const std::string& call_id, std::uint64_t stream_generation) {
  if (auto admitted = admit(stream, call_id, stream_generation); !admitted) return admitted;
  set_customer_capture_unavailable_for_target(meeting, call_id, stream_generation, true);
  return emit(app, kCallAudioStatusEvent, CaptureUnavailableStatus{.call_id = call_id,
                                                                   .stream_generation = stream_generation});
}

// meeting_open and meeting_prepare read the same arguments, after the two states.
template <class Handler>
void register_details_command(ipc::Dispatcher& commands, std::string_view name, Handler handler) {
  commands.sync(
      std::string(name),
      [handler](ipc::App& app, MeetingState& meeting, CallStreamState& stream, const std::string& call_id,
                std::uint64_t stream_generation, std::optional<std::string> platform,
                std::optional<std::string> contact_name, std::optional<std::int64_t> started_at_ms,
                std::optional<std::string> title, bool customer_capture_unavailable) {
        return handler(app, meeting, stream,
                       MeetingDetails{call_id, stream_generation, std::move(platform), std::move(contact_name),
                                      started_at_ms, std::move(title), customer_capture_unavailable});
      },
      app_handle(), state<MeetingState>("meeting"), state<CallStreamState>("callStream"), arg<std::string>("callId"),
      arg<std::uint64_t>("streamGeneration"), optional_arg<std::string>("platform"),
      optional_arg<std::string>("contactName"), optional_arg<std::int64_t>("startedAtMs"),
      optional_arg<std::string>("title"), arg<bool>("customerCaptureUnavailable"));
}

// The commands that name a call and reach both states.
template <class Handler>
void register_target_command(ipc::Dispatcher& commands, std::string_view name, Handler handler) {
  commands.sync(std::string(name), handler, app_handle(), state<MeetingState>("meeting"),
                state<CallStreamState>("callStream"), arg<std::string>("callId"),
                arg<std::uint64_t>("streamGeneration"));
}

// The window's requests that only the meeting's own target check guards.
void register_relay_command(ipc::Dispatcher& commands, std::string_view name, std::string_view event) {
  commands.sync(
      std::string(name),
      [event](ipc::App& app, MeetingState& meeting, const std::string& call_id, std::uint64_t stream_generation) {
        return relay_request(app, meeting, event, call_id, stream_generation);
      },
      app_handle(), state<MeetingState>("meeting"), arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"));
}

}  // namespace

void configure_meeting(ipc::App& app, platform::ContentProtection& protection) {
  if (const auto desktop = app.desktop.get(); !desktop || !desktop->windows().exists(kMeetingWindow)) return;
  apply_preferences(app, protection);
  attach_close_to_hide(app);
}

void attach_close_to_hide(ipc::App& app) {
  const auto desktop = app.desktop.get();
  if (!desktop) return;
  auto attached =
      desktop->windows().on_close_requested(kMeetingWindow, [&app] { on_meeting_close_requested(app); });
  if (!attached)
    log::warn(kMeetingWindowLogTarget, "failed to attach meeting close handling", {{"error", attached.error()}});
}

void force_close_meeting(ipc::App& app) {
  if (const auto meeting = app.states.get<MeetingState>()) clear_meeting_context(*meeting);
  if (const auto desktop = app.desktop.get(); desktop && !desktop->is_main_thread()) {
    desktop->run_on_main([&app] { hide_window_now(app); });
  } else {
    hide_window_now(app);
  }
  (void)app.events->emit(kMeetingClosedEvent, nlohmann::json(nullptr));
}

void install_meeting_session_hook(ipc::App& app) {
  client::install_session_hooks(app, [](client::SessionHooks& hooks) {
    hooks.close_meeting = [](ipc::App& target) {
      force_close_meeting(target);
      if (const auto statuses = target.states.get<CallStatusLog>()) statuses->clear();
    };
  });
}

void register_meeting_commands(ipc::Dispatcher& commands, platform::ContentProtection& protection) {
  register_details_command(commands, "meeting_open",
                           [&protection](ipc::App& app, MeetingState& meeting, CallStreamState& stream,
                                         const MeetingDetails& details) {
                             return meeting_open(app, protection, meeting, stream, details);
                           });
  register_details_command(commands, "meeting_prepare", meeting_prepare);
  commands.sync(
      "meeting_close",
      [](ipc::App& app, MeetingState& meeting, const std::string& call_id, std::uint64_t stream_generation) -> Done {
        if (auto target = meeting_teardown_target(meeting, call_id, stream_generation); !target) {
          return err(std::move(target.error()));
        }
        force_close_meeting(app);
        return {};
      },
      app_handle(), state<MeetingState>("meeting"), arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"));
  commands.sync("meeting_get_context", [](MeetingState& meeting) { return meeting_context(meeting); },
                state<MeetingState>("meeting"));
  // What was heard of the meeting's stream before the page loaded; null without a meeting.
  commands.sync(
      "meeting_get_call_status",
      [](MeetingState& meeting, CallStatusLog& statuses) -> nlohmann::json {
        const auto target = meeting_stream_target(meeting);
        if (!target) return nullptr;
        return statuses.of_stream(target->call_id, target->stream_generation);
      },
      state<MeetingState>("meeting"), state<CallStatusLog>("callStatuses"));
  register_target_command(commands, "meeting_request_end", meeting_request_end);
  register_target_command(commands, "meeting_return_to_notch", meeting_return_to_notch);
  commands.sync("notch_live_call_request_end", notch_live_call_request_end, app_handle(),
                state<CallStreamState>("callStream"), arg<std::string>("callId"),
                arg<std::uint64_t>("streamGeneration"));
  register_relay_command(commands, "meeting_request_customer_capture_retry", kMeetingCaptureRetryEvent);
  register_relay_command(commands, "meeting_request_customer_capture_settings", kMeetingCaptureSettingsEvent);
  commands.sync(
      "meeting_set_customer_capture_unavailable",
      [](MeetingState& meeting, CallStreamState& stream, const std::string& call_id, std::uint64_t stream_generation,
         bool unavailable) -> Done {
        if (auto admitted = admit(stream, call_id, stream_generation); !admitted) return admitted;
        set_customer_capture_unavailable_for_target(meeting, call_id, stream_generation, unavailable);
        return Done{};
      },
      state<MeetingState>("meeting"), state<CallStreamState>("callStream"), arg<std::string>("callId"),
      arg<std::uint64_t>("streamGeneration"), arg<bool>("unavailable"));
  register_target_command(commands, "meeting_report_customer_capture_unavailable",
                          meeting_report_customer_capture_unavailable);
}

}  // namespace voro::live
