#pragma once
// One look at the sound server (PulseAudio, or PipeWire through its Pulse layer): which programs record from
// a real input (not a monitor of an output) and which play, and whether the default input is running.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace voro::platform::linux_adapter {

// One recording or playback stream as its program described itself.
struct AudioStream {
  std::optional<std::int32_t> pid;
  std::string binary;    // executable name; empty when not given
  std::string app_name;  // application name; empty when not given
  bool active = false;   // running (not paused)
};

struct SoundServerSnapshot {
  std::vector<AudioStream> recordings;  // streams reading from an input device
  std::vector<AudioStream> playbacks;   // streams playing to an output device
  std::optional<bool> default_input_running;
};

// Connects without starting a server; none when no server answers within `limit`.
std::optional<SoundServerSnapshot> read_sound_server(std::chrono::milliseconds limit);

}  // namespace voro::platform::linux_adapter
