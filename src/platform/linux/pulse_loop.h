#pragma once
// A short-lived connection to the sound server on a loop of its own, driven by the caller with a deadline: a
// server that does not answer costs the caller at most the time it allowed.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace voro::platform::linux_adapter {

struct PulseLoopDeleter {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct PulseContextDeleter {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};

struct PulseConnection {
  std::unique_ptr<pa_mainloop, PulseLoopDeleter> loop;
  // Declared after the loop so it is released first.
  std::unique_ptr<pa_context, PulseContextDeleter> context;
};

// Runs one round of the loop, waiting at most until the deadline; false when the deadline passed or the loop
// failed.
bool iterate_until(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline);

// Why no connection was made: the server turned it down or is not there at all (`refused`, with the sound
// library's reason), or it did not answer in time.
struct ConnectFailure {
  std::optional<std::string> refused;
};

// Connects a context on `loop` without starting a server, running `turn` (one round of the loop) until the
// connection is ready; fails when the server refuses or `turn` answers false.
Result<std::unique_ptr<pa_context, PulseContextDeleter>, ConnectFailure> connect_context(
    pa_mainloop* loop, const char* client_name, const std::function<bool()>& turn);

// Connects on a loop of its own and waits until the connection is ready; fails when the server refuses or the
// deadline passes first.
Result<std::unique_ptr<PulseConnection>, ConnectFailure> connect_sound_server(
    const char* client_name, std::chrono::steady_clock::time_point deadline);

}  // namespace voro::platform::linux_adapter
