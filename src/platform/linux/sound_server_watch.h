#pragma once
// The sound server's devices as last seen, kept fresh by a thread of the watch's own. Asking a server that does
// not run costs the asker the whole request limit, so the device lists, the permission rows and the probes read
// this copy instead: a page's command on the main thread never waits for the sound server.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"

namespace voro::platform::linux_adapter {

struct SourceEntry {
  std::string name;
  std::string description;
  bool monitor = false;
};
struct SinkEntry {
  std::string name;
  std::string description;
  std::string monitor_source;
  pa_sample_spec sample_format{};
};
// The server's answer as one snapshot.
struct ServerDevices {
  std::string default_source;
  std::string default_sink;
  std::vector<SourceEntry> sources;
  std::vector<SinkEntry> sinks;
};

// Asks the server now, waiting at most `limit`; the error says why there is no answer.
Result<ServerDevices, std::string> read_devices(std::chrono::milliseconds limit);

class SoundServerWatch {
 public:
  // Asks at once, then every `interval`; each question may take up to `limit`.
  SoundServerWatch(std::chrono::milliseconds limit, std::chrono::milliseconds interval);
  ~SoundServerWatch();
  SoundServerWatch(const SoundServerWatch&) = delete;
  SoundServerWatch& operator=(const SoundServerWatch&) = delete;

  // The last answer, or why there was none (also before the first answer is in).
  Result<ServerDevices, std::string> devices() const;

 private:
  void run(std::chrono::milliseconds limit, std::chrono::milliseconds interval);

  mutable std::mutex mutex_;
  std::condition_variable stop_requested_;
  bool stopping_ = false;
  Result<ServerDevices, std::string> last_;
  std::thread thread_;
};

}  // namespace voro::platform::linux_adapter
