#pragma once
// The audio capture commands: the output-device list, and start, status and stop of the native microphone and of
// the call's audio for a live call stream. The stream is reached through the registered CallStreamHandle.

#include "base/clock.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "platform/audio_capture.h"

namespace voro::audio {

// The port, clock and runtime outlive the dispatcher. Starting a capture opens a device stream, which may wait
// for the platform's audio service: the starts run on the runtime's blocking pool, never on the main thread.
struct AudioCommandPorts {
  platform::AudioCapturePort& port;
  const Clock& clock;
  net::Runtime& runtime;
};

// The capture states, idle; registered once at start-up.
void register_audio_states(ipc::StateRegistry& states);

void register_audio_commands(ipc::Dispatcher& commands, const AudioCommandPorts& ports);

}  // namespace voro::audio
