#pragma once
// Looks at the sound server (PulseAudio, or PipeWire through its Pulse layer): which programs record from a real
// input (not a monitor of an output) and which play, and whether the default input is running.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"

namespace voro::platform::linux_adapter {

// One recording or playback stream as its program described itself.
struct AudioStream {
  std::optional<std::int32_t> pid;
  std::string binary;    // executable name; empty when not given
  std::string app_name;  // application name; empty when not given
  bool active = false;   // running (not paused)

  bool operator==(const AudioStream&) const = default;
};

struct SoundServerSnapshot {
  std::vector<AudioStream> recordings;  // streams reading from an input device
  std::vector<AudioStream> playbacks;   // streams playing to an output device
  std::optional<bool> default_input_running;

  bool operator==(const SoundServerSnapshot&) const = default;
};

struct PulseConnection;

// Looks at the sound server again and again over one connection. The server reports every change to its inputs,
// outputs and their streams, and a look asks again only after one, so looking twice a second at a quiet server
// costs neither side a round trip, where a connection per look would cost both a handshake and four questions.
// While no server answers, a look tries to connect only once a delay has passed, which doubles from a second up to
// eight: a machine without a sound server does not pay for a connection attempt twice a second, and one that starts
// (or comes back) is found within seconds. One thread at a time.
class SoundServerReader {
 public:
  explicit SoundServerReader(const Clock& clock = system_clock());
  ~SoundServerReader();
  SoundServerReader(const SoundServerReader&) = delete;
  SoundServerReader& operator=(const SoundServerReader&) = delete;

  // The server's state: the last answer while the server has reported no change since, else asked now. Connects
  // (without starting a server) when not connected and no retry delay is running; none when no server answers
  // within `limit`, and the next look connects again.
  std::optional<SoundServerSnapshot> read(std::chrono::milliseconds limit);

 private:
  const Clock& clock_;
  std::unique_ptr<PulseConnection> connection_;
  bool changed_ = true;
  bool follows_changes_ = false;  // the server took the subscription
  std::optional<SoundServerSnapshot> last_;
  std::chrono::steady_clock::time_point next_try_{};
  std::chrono::milliseconds retry_delay_;
};

// One look over a connection of its own.
std::optional<SoundServerSnapshot> read_sound_server(std::chrono::milliseconds limit);

}  // namespace voro::platform::linux_adapter
