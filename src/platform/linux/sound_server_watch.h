#pragma once
// The sound server's devices as last seen, kept fresh by a thread of the watch's own. Asking a server that does
// not run costs the asker the whole request limit, so the device lists, the permission rows and the probes read
// this copy instead: a page's command on the main thread waits for the sound server at most until its first
// answer, which is due one request limit after the watch started.
//
// While the server answers, the watch stays connected and asks again only when the server reports a change to
// itself, an output or an input; in between its thread sleeps. While no server answers, it tries again after a
// delay that doubles up to a longest one, so a server started later is still found; at once when the server's
// socket is made again in its folder (a server starting), so the devices are known again as soon as it answers; and
// at once whenever someone asks for the devices meanwhile, so whoever needs the server (a call's capture that lost
// its stream) finds one that is back within its own next try, while a machine nobody asks about a missing server
// stays quiet.

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "platform/linux/pulse_loop.h"

namespace voro::platform::linux_adapter {

struct SocketWatch;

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

// The waits between tries while no server answers. The first is short enough that a server starting with the
// desktop session is found almost at once; doubling up to a minute keeps a machine without a sound server from
// waking the program more than once a minute for it.
struct RetryDelays {
  std::chrono::milliseconds first = std::chrono::seconds(2);
  std::chrono::milliseconds longest = std::chrono::seconds(60);
};

class SoundServerWatch {
 public:
  // Connects at once; each question to the server may take up to `limit`.
  explicit SoundServerWatch(std::chrono::milliseconds limit, RetryDelays retry = {});
  // Returns promptly: a wait between tries or a question under way is cut short.
  ~SoundServerWatch();
  SoundServerWatch(const SoundServerWatch&) = delete;
  SoundServerWatch& operator=(const SoundServerWatch&) = delete;

  // The last answer, or why there was none. Before the first answer it waits for it, but not past one limit after
  // the watch started: a page that asks at start-up gets the devices, not "the sound server has not answered yet".
  // Without an answer it wakes the watch to try again now, without waiting for that try.
  Result<ServerDevices, std::string> devices() const;

 private:
  void run();
  // One round of the loop, until the deadline at most; false when it passed, the loop failed, or the watch stops.
  bool turn(std::chrono::steady_clock::time_point deadline);
  // Connects and answers every change until the connection ends; whether the server answered at all.
  bool follow_server();
  void publish(Result<ServerDevices, std::string> answer);
  // Has the loop hear when the server's socket is made; nothing where the kernel or the folder cannot tell.
  void watch_socket_folder();

  const std::chrono::milliseconds limit_;
  const RetryDelays retry_;
  std::atomic<bool> stopping_{false};
  // Written once to stop: the loop listens to it and it stays readable, so every later round of the loop ends at
  // once, whichever wait the thread is in (the loop's own wake-up is cleared at the start of each round, so one
  // sent just before a round would be lost).
  int stop_fd_ = -1;
  // Written by an asker that found no answer; read on the thread, which then ends its wait between tries.
  int retry_now_fd_ = -1;
  bool retry_now_ = false;  // on the thread
  // The kernel's notices of the server's socket folder, and what the loop looks for in them.
  int socket_folder_fd_ = -1;
  std::unique_ptr<SocketWatch> socket_watch_;
  std::unique_ptr<pa_mainloop, PulseLoopDeleter> loop_;
  const std::chrono::steady_clock::time_point first_answer_due_;
  mutable std::mutex mutex_;
  mutable std::condition_variable first_answer_;
  bool answered_ = false;
  Result<ServerDevices, std::string> last_;
  std::thread thread_;
};

}  // namespace voro::platform::linux_adapter
