#include "platform/linux/linux_call_evidence.h"

#include <unistd.h>

#include <algorithm>

#include "base/app_paths.h"
#include "base/text.h"
#include "platform/linux/app_identity.h"
#include "platform/linux/proc_scan.h"

namespace voro::platform::linux_adapter {
namespace {

// The detector polls several times a second; a sound server that takes longer than this has not answered.
constexpr std::chrono::milliseconds kSoundServerLimit{250};
// A poll asks for up to eight process names and for Zoom's sockets; one look at the process table serves them all.
constexpr std::chrono::milliseconds kProcessTableReuse{100};

}  // namespace

std::vector<ProcessMicInput> audio_clients(const SoundServerSnapshot& snapshot,
                                           const std::function<bool(std::int32_t)>& is_own_process) {
  std::vector<ProcessMicInput> clients;
  const auto add = [&](const AudioStream& stream, bool recording) {
    const auto pid = stream.pid.value_or(0);
    auto identity = stream.pid && is_own_process(*stream.pid)
                        ? std::string(kAppIdentifier)
                        : app_identity(stream.binary, stream.app_name);
    ProcessMicInput* entry = nullptr;
    for (auto& existing : clients) {
      if (existing.pid == pid && existing.bundle_id == identity) entry = &existing;
    }
    if (entry == nullptr) {
      clients.push_back({std::move(identity), pid, false, false});
      entry = &clients.back();
    }
    (recording ? entry->input_active : entry->output_active) |= stream.active;
  };
  for (const auto& stream : snapshot.recordings) add(stream, true);
  for (const auto& stream : snapshot.playbacks) add(stream, false);
  return clients;
}

const std::vector<ProcessMicInput>& AudioClientsOfSnapshot::of(const SoundServerSnapshot& snapshot) {
  if (snapshot_ != snapshot) {
    clients_ = audio_clients(snapshot, is_own_process_);
    snapshot_ = snapshot;
  }
  return clients_;
}

LinuxCallEvidence::LinuxCallEvidence(FrontmostTitleSource frontmost_title, WindowListSource windows)
    : frontmost_title_(std::move(frontmost_title)),
      windows_(std::move(windows)),
      self_(static_cast<std::int32_t>(::getpid())),
      process_table_(self_, kProcRoot, program_key),
      audio_clients_([self = self_](std::int32_t pid) { return is_self_or_descendant(pid, self); }) {}

// The sound server lists its clients per program wherever it runs; before it ever answered the list is empty.
bool LinuxCallEvidence::process_mic_api_available() { return true; }

std::optional<SoundServerSnapshot> LinuxCallEvidence::sound_server() {
  std::lock_guard lock(sound_server_mutex_);
  auto snapshot = sound_server_reader_.read(kSoundServerLimit);
  // A server that does not answer (hung, or restarting) says nothing about who records: a call must not end for it.
  if (!snapshot) return last_answer_;
  last_answer_ = snapshot;
  return snapshot;
}

std::vector<ProcessMicInput> LinuxCallEvidence::processes_using_input() {
  const auto snapshot = sound_server();
  if (!snapshot) return {};
  std::lock_guard lock(sound_server_mutex_);
  return audio_clients_.of(*snapshot);
}

std::optional<bool> LinuxCallEvidence::input_device_running() {
  const auto snapshot = sound_server();
  if (!snapshot) return std::nullopt;
  return snapshot->default_input_running;
}

ProcessTable& LinuxCallEvidence::fresh_process_table() {
  const auto now = std::chrono::steady_clock::now();
  if (process_table_read_ && now - *process_table_read_ < kProcessTableReuse) return process_table_;
  process_table_.refresh();
  process_table_read_ = now;
  return process_table_;
}

bool LinuxCallEvidence::process_name_matches(std::string_view name) {
  std::lock_guard lock(process_table_mutex_);
  return fresh_process_table().runs(program_key(name));
}

bool LinuxCallEvidence::zoom_udp_media_active() {
  std::lock_guard lock(process_table_mutex_);
  const auto& table = fresh_process_table();
  if (zoom_processes_at_ != table.changes()) {
    zoom_processes_ = zoom_processes(table.processes());
    zoom_processes_at_ = table.changes();
  }
  return zoom_udp_sockets_open(zoom_processes_);
}

std::optional<std::string> LinuxCallEvidence::frontmost_window_title() {
  return frontmost_title_ ? frontmost_title_() : std::nullopt;
}

std::vector<std::string> LinuxCallEvidence::window_titles(std::string_view program) {
  std::vector<std::string> titles;
  if (!windows_) return titles;
  const auto wanted = program_key(program);
  for (auto& window : windows_()) {
    if (trim(window.window_name).empty()) continue;
    auto owners = process_names(window.owner_pid);
    owners.push_back(window.owner_name);
    const bool owned = std::any_of(owners.begin(), owners.end(),
                                   [&](const std::string& name) { return program_key(name) == wanted; });
    if (owned) titles.push_back(std::move(window.window_name));
  }
  return titles;
}

}  // namespace voro::platform::linux_adapter
