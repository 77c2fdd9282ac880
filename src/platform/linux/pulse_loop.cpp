#include "platform/linux/pulse_loop.h"

namespace voro::platform::linux_adapter {

bool iterate_until(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0) return false;
  if (pa_mainloop_poll(loop) < 0) return false;
  return pa_mainloop_dispatch(loop) >= 0;
}

std::unique_ptr<PulseConnection> connect_sound_server(const char* client_name,
                                                      std::chrono::steady_clock::time_point deadline) {
  auto connection = std::make_unique<PulseConnection>();
  connection->loop.reset(pa_mainloop_new());
  if (!connection->loop) return nullptr;
  connection->context.reset(pa_context_new(pa_mainloop_get_api(connection->loop.get()), client_name));
  if (!connection->context) return nullptr;
  if (pa_context_connect(connection->context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return nullptr;
  for (;;) {
    const auto state = pa_context_get_state(connection->context.get());
    if (state == PA_CONTEXT_READY) return connection;
    if (!PA_CONTEXT_IS_GOOD(state) || !iterate_until(connection->loop.get(), deadline)) return nullptr;
  }
}

}  // namespace voro::platform::linux_adapter
