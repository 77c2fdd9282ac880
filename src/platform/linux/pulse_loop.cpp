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

Result<std::unique_ptr<pa_context, PulseContextDeleter>, ConnectFailure> connect_context(
    pa_mainloop* loop, const char* client_name, const std::function<bool()>& turn) {
  std::unique_ptr<pa_context, PulseContextDeleter> context(pa_context_new(pa_mainloop_get_api(loop), client_name));
  if (!context) return err(ConnectFailure{"the sound library could not start a connection"});
  const auto refused = [&context] { return err(ConnectFailure{pa_strerror(pa_context_errno(context.get()))}); };
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return refused();
  for (;;) {
    const auto state = pa_context_get_state(context.get());
    if (state == PA_CONTEXT_READY) return context;
    if (!PA_CONTEXT_IS_GOOD(state)) return refused();
    if (!turn()) return err(ConnectFailure{});
  }
}

Result<std::unique_ptr<PulseConnection>, ConnectFailure> connect_sound_server(
    const char* client_name, std::chrono::steady_clock::time_point deadline) {
  auto connection = std::make_unique<PulseConnection>();
  connection->loop.reset(pa_mainloop_new());
  if (!connection->loop) return err(ConnectFailure{"the sound library could not start a loop"});
  pa_mainloop* loop = connection->loop.get();
  auto context = connect_context(loop, client_name, [loop, deadline] { return iterate_until(loop, deadline); });
  if (!context) return err(std::move(context.error()));
  connection->context = std::move(*context);
  return connection;
}

}  // namespace voro::platform::linux_adapter
