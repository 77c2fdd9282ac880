#include "platform/linux/pulse_input_activity.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/log.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kPulseInputActivityLogTarget = "voro_desktop_lib::mic_input";

}  // namespace

// Everything below runs on the loop's thread once the loop runs (its callbacks hold the loop's lock).
struct PulseInputActivityMonitor::Listener {
  RetryDelays delays;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_time_event* retry = nullptr;
  // The wait before the next try; none right after a connection that was up, so a restarted server is found at once.
  std::chrono::milliseconds next_delay{0};
  std::function<void(InputActivity)> on_change;
  std::optional<std::string> default_source;  // none until the first server answered

  ~Listener() {
    if (loop != nullptr) pa_threaded_mainloop_stop(loop);
    drop_context();
    if (retry != nullptr) api()->time_free(retry);
    if (loop != nullptr) pa_threaded_mainloop_free(loop);
  }

  pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop); }

  static Listener& from(void* userdata) { return *static_cast<Listener*>(userdata); }

  void connect() {
    context = pa_context_new(api(), "Voro microphone activity");
    if (context == nullptr) {
      try_again();
      return;
    }
    pa_context_set_state_callback(context, on_state, this);
    // A refusal that already failed the context was answered by its state callback.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 &&
        pa_context_get_state(context) != PA_CONTEXT_FAILED) {
      failed();
    }
  }

  void drop_context() {
    if (context == nullptr) return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }

  void failed() {
    log::warn(kPulseInputActivityLogTarget, "mic activity listener registration failed",
              {{"status", pa_strerror(pa_context_errno(context))}});
    try_again();
  }

  // A context cannot connect twice, and is not released inside its own callback: a timer makes the next one.
  void try_again() {
    struct timeval when;
    pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(next_delay.count()) * PA_USEC_PER_MSEC);
    if (retry == nullptr) {
      retry = api()->time_new(api(), &when, on_retry, this);
    } else {
      api()->time_restart(retry, &when);
    }
    next_delay = next_delay.count() == 0 ? delays.first : std::min(next_delay * 2, delays.longest);
  }

  static void on_retry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto& self = from(userdata);
    self.drop_context();
    self.connect();
  }

  static void on_server_info(pa_context*, const pa_server_info* info, void* userdata) {
    auto& self = from(userdata);
    const std::string source = info != nullptr && info->default_source_name != nullptr ? info->default_source_name : "";
    const bool changed = self.default_source && *self.default_source != source;
    self.default_source = source;
    if (changed) self.on_change(InputActivity::DefaultDeviceChanged);
  }

  static void on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t, void* userdata) {
    auto& self = from(userdata);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
      self.on_change(InputActivity::MicActivity);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
      if (auto* operation = pa_context_get_server_info(context, on_server_info, userdata)) {
        pa_operation_unref(operation);
      }
    }
  }

  static void on_state(pa_context* context, void* userdata) {
    auto& self = from(userdata);
    const auto state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
      self.next_delay = std::chrono::milliseconds(0);
      pa_context_set_subscribe_callback(context, on_event, userdata);
      const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
                                                           PA_SUBSCRIPTION_MASK_SERVER);
      if (auto* operation = pa_context_subscribe(context, mask, nullptr, nullptr)) pa_operation_unref(operation);
      if (auto* operation = pa_context_get_server_info(context, on_server_info, userdata)) {
        pa_operation_unref(operation);
      }
      log::info(kPulseInputActivityLogTarget, "mic activity listener registered");
    } else if (state == PA_CONTEXT_FAILED) {
      // Also a server that went away: every listener on the sound server comes back when it does.
      self.failed();
    }
  }
};

PulseInputActivityMonitor::PulseInputActivityMonitor(RetryDelays retry) : retry_(retry) {}
PulseInputActivityMonitor::~PulseInputActivityMonitor() = default;

void PulseInputActivityMonitor::start(std::function<void(InputActivity)> on_change) {
  if (listener_) return;
  listener_ = std::make_unique<Listener>();
  auto& l = *listener_;
  l.delays = retry_;
  l.on_change = std::move(on_change);
  l.loop = pa_threaded_mainloop_new();
  if (l.loop == nullptr) return;
  l.connect();
  if (pa_threaded_mainloop_start(l.loop) < 0)
    log::warn(kPulseInputActivityLogTarget, "mic activity listener thread could not start");
}

}  // namespace voro::platform::linux_adapter
