#include "platform/linux/pulse_input_activity.h"

#include <pulse/pulseaudio.h>

#include <string>

#include "base/log.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kLogTarget = "voro_desktop_lib::mic_input";

}  // namespace

struct PulseInputActivityMonitor::Listener {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  std::function<void(InputActivity)> on_change;
  std::string default_source;  // touched only on the loop's thread once it runs

  ~Listener() {
    if (loop != nullptr) pa_threaded_mainloop_stop(loop);
    if (context != nullptr) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop != nullptr) pa_threaded_mainloop_free(loop);
  }

  static Listener& from(void* userdata) { return *static_cast<Listener*>(userdata); }

  static void on_server(const pa_server_info* info, bool notify, Listener& self) {
    const std::string source = info != nullptr && info->default_source_name != nullptr ? info->default_source_name : "";
    if (source == self.default_source) return;
    self.default_source = source;
    if (notify) self.on_change(InputActivity::DefaultDeviceChanged);
  }

  static void on_first_server_info(pa_context*, const pa_server_info* info, void* userdata) {
    on_server(info, false, from(userdata));
  }

  static void on_later_server_info(pa_context*, const pa_server_info* info, void* userdata) {
    on_server(info, true, from(userdata));
  }

  static void on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t, void* userdata) {
    auto& self = from(userdata);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
      self.on_change(InputActivity::MicActivity);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
      if (auto* operation = pa_context_get_server_info(context, on_later_server_info, userdata)) {
        pa_operation_unref(operation);
      }
    }
  }

  static void on_state(pa_context* context, void* userdata) {
    const auto state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
      pa_context_set_subscribe_callback(context, on_event, userdata);
      const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
                                                           PA_SUBSCRIPTION_MASK_SERVER);
      if (auto* operation = pa_context_subscribe(context, mask, nullptr, nullptr)) pa_operation_unref(operation);
      if (auto* operation = pa_context_get_server_info(context, on_first_server_info, userdata)) {
        pa_operation_unref(operation);
      }
      log::info(kLogTarget, "mic activity listener registered");
    } else if (state == PA_CONTEXT_FAILED) {
      log::warn(kLogTarget, "mic activity listener registration failed",
                {{"status", pa_strerror(pa_context_errno(context))}});
    }
  }
};

PulseInputActivityMonitor::PulseInputActivityMonitor() = default;
PulseInputActivityMonitor::~PulseInputActivityMonitor() = default;

void PulseInputActivityMonitor::start(std::function<void(InputActivity)> on_change) {
  if (listener_) return;
  listener_ = std::make_unique<Listener>();
  auto& l = *listener_;
  l.on_change = std::move(on_change);
  l.loop = pa_threaded_mainloop_new();
  if (l.loop == nullptr) return;
  l.context = pa_context_new(pa_threaded_mainloop_get_api(l.loop), "Voro microphone activity");
  if (l.context == nullptr) return;
  pa_context_set_state_callback(l.context, Listener::on_state, &l);
  if (pa_context_connect(l.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(l.loop) < 0) {
    log::warn(kLogTarget, "mic activity listener registration failed",
              {{"status", pa_strerror(pa_context_errno(l.context))}});
  }
}

}  // namespace voro::platform::linux_adapter
