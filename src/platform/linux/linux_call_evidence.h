#pragma once
// Call evidence on Linux: audio clients from the sound server (over one kept connection), processes and UDP sockets
// from /proc, window titles from whoever lists the desktop's windows. A program is found by its names as
// program_key compares them. While the sound server does not answer, its last answer stands.

#include <chrono>
#include <functional>
#include <mutex>

#include "platform/call_evidence.h"
#include "platform/foreground.h"
#include "platform/linux/proc_scan.h"
#include "platform/linux/sound_server.h"

namespace voro::platform::linux_adapter {

// The frontmost window's title, supplied by whoever watches the desktop's windows.
using FrontmostTitleSource = std::function<std::optional<std::string>()>;
// The desktop's windows, front to back.
using WindowListSource = std::function<std::vector<WindowEntry>()>;

// The audio clients of a snapshot, one entry per program in order of first appearance (recordings first).
// Programs for which `is_own_process` holds (this process and the ones it started, such as its web views) are
// named with the application's own identity, so detection leaves them out like the program's own recorders.
std::vector<ProcessMicInput> audio_clients(const SoundServerSnapshot& snapshot,
                                           const std::function<bool(std::int32_t)>& is_own_process);

// audio_clients of the last snapshot, worked out again only when the snapshot changed: telling the own processes
// walks each stream's parent chain through /proc, while the detector asks twice a second and the streams stay the
// same for minutes. A stream's process stays where it is among the processes while the stream lasts.
class AudioClientsOfSnapshot {
 public:
  explicit AudioClientsOfSnapshot(std::function<bool(std::int32_t)> is_own_process)
      : is_own_process_(std::move(is_own_process)) {}

  const std::vector<ProcessMicInput>& of(const SoundServerSnapshot& snapshot);

 private:
  std::function<bool(std::int32_t)> is_own_process_;
  std::optional<SoundServerSnapshot> snapshot_;
  std::vector<ProcessMicInput> clients_;
};

class LinuxCallEvidence final : public CallEvidence {
 public:
  LinuxCallEvidence(FrontmostTitleSource frontmost_title, WindowListSource windows);

  bool process_mic_api_available() override;
  std::vector<ProcessMicInput> processes_using_input() override;
  std::optional<bool> input_device_running() override;
  bool process_name_matches(std::string_view name) override;
  bool zoom_udp_media_active() override;
  std::optional<std::string> frontmost_window_title() override;
  // A window belongs to the program when its class or one of its process's names is the program's.
  std::vector<std::string> window_titles(std::string_view program) override;

 private:
  // The server's answer now, else its last one; none before it ever answered.
  std::optional<SoundServerSnapshot> sound_server();
  // The process table, read again unless it was read a moment ago; process_table_mutex_ held.
  ProcessTable& fresh_process_table();

  FrontmostTitleSource frontmost_title_;
  WindowListSource windows_;
  std::int32_t self_;
  std::mutex process_table_mutex_;
  ProcessTable process_table_;
  std::optional<std::chrono::steady_clock::time_point> process_table_read_;
  // The Zoom processes as the table was at a count of changes (ProcessTable::changes): asked twice a second,
  // looked for again only once the processes changed.
  std::vector<ZoomProcess> zoom_processes_;
  std::optional<std::uint64_t> zoom_processes_at_;
  std::mutex sound_server_mutex_;
  SoundServerReader sound_server_reader_;
  std::optional<SoundServerSnapshot> last_answer_;
  AudioClientsOfSnapshot audio_clients_;
};

}  // namespace voro::platform::linux_adapter
