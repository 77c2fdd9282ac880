#pragma once
// Facts about running processes read from /proc (the root is a parameter so tests can lay out their own).
// A process that exits while it is being read is skipped; an unreadable /proc gives negative answers.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace voro::platform::linux_adapter {

inline const std::filesystem::path kProcRoot{"/proc"};

// The names a process goes by: the file name of its executable, of its first argument and its kernel name (comm),
// each once, in that order; empty when it is gone. Its other arguments are no name: a browser started with
// "--launch-immediately" is not a program called "dia".
std::vector<std::string> process_names(std::int32_t pid, const std::filesystem::path& proc_root = kProcRoot);

// A running process: its kernel name and the names it goes by (process_names).
struct RunningProcess {
  std::string comm;
  std::vector<std::string> names;
  std::vector<std::string> keys;  // its names through the table's key, each once
  // What tells this process from a later one under the same pid, or from itself after it ran another program:
  // its kernel name, start time and code address, from its stat.
  std::string identity;
  bool kernel_thread = false;
  // Whether it was past kSettledAfter when last read: it runs the program it will run.
  bool settled = false;
  std::uint64_t dir_inode = 0;  // of its directory under the process root
  std::uint64_t seen_in_pass = 0;
};

// How long after its start a process may still run another program: a launcher or a shell script execs what it
// starts within moments, while a process that runs for a while keeps its program.
inline constexpr std::chrono::seconds kSettledAfter{10};

// The processes other than `self`, kept between reads. The call detector looks at every process twice a second, so
// a read lists the process root and opens files only of a process that may have changed: a new directory (a new
// process, or a reused pid), or one younger than kSettledAfter when last read, whose stat tells whether it ran
// another program. The names are read again only when the stat says the process is another one. A root without an
// uptime gives no ages, and then every process's stat is read each time. Processes on their way out are left out.
//
// The table also counts the processes going by each key of a name (`key`, e.g. a name folded the way the caller
// compares names), updated only for the processes that came, went or changed: on a machine that builds software a
// process starts every few milliseconds, and keying every name of every process again after each change cost the
// detector more than reading the process root.
class ProcessTable {
 public:
  using NameKey = std::function<std::string(std::string_view)>;

  explicit ProcessTable(std::int32_t self, std::filesystem::path proc_root = kProcRoot, NameKey key = {})
      : self_(self), root_(std::move(proc_root)), key_(std::move(key)) {}

  // Reads the table again; true when a process came, went or changed since the last read.
  bool refresh();
  const std::unordered_map<std::int32_t, RunningProcess>& processes() const { return processes_; }
  // Whether a process of the last read goes by a name whose key is `key` (the name itself without a key function).
  bool runs(const std::string& key) const { return key_counts_.contains(key); }

 private:
  // Counts a process's keys in, or out.
  void count(const RunningProcess& process, int by);

  std::int32_t self_;
  std::filesystem::path root_;
  NameKey key_;
  std::unordered_map<std::int32_t, RunningProcess> processes_;
  std::unordered_map<std::string, int> key_counts_;
  std::uint64_t pass_ = 0;
};

// The name of the process's executable (the file name of its exe link, else its comm); none when it is gone.
std::optional<std::string> process_binary(std::int32_t pid, const std::filesystem::path& proc_root = kProcRoot);

// Whether `pid` is `self` or a process started, directly or further down, by `self`.
bool is_self_or_descendant(std::int32_t pid, std::int32_t self, const std::filesystem::path& proc_root = kProcRoot);

// Whether a Zoom process among `processes` has its media path open: a process whose kernel name begins with "zoom"
// holds a UDP socket, or one whose kernel name contains "zoom" holds a UDP socket on Zoom's media port 8801 (names
// compared lower-cased).
bool zoom_udp_sockets_open(const std::unordered_map<std::int32_t, RunningProcess>& processes,
                           const std::filesystem::path& proc_root = kProcRoot);

}  // namespace voro::platform::linux_adapter
