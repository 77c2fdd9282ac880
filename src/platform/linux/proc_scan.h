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

#include "base/atomic_file.h"
#include "base/clock.h"

namespace voro::platform::linux_adapter {

inline const std::filesystem::path kProcRoot{"/proc"};

// The names a process goes by: the file name of its executable, of its first argument and its kernel name (comm),
// each once, in that order; empty when it is gone. Its other arguments are no name: a browser started with
// "--launch-immediately" is not a program called "dia".
std::vector<std::string> process_names(std::int32_t pid, const std::filesystem::path& proc_root = kProcRoot);

// What a process's stat tells of it.
struct StatIdentity;
// The pids from `from` to `to`, both included.
struct PidRange {
  std::int32_t from = 0;
  std::int32_t to = 0;
};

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
  // A young process's stat, kept open while it is young: opening the file costs twice reading it.
  std::optional<FileDescriptor> stat_file;
  std::uint64_t dir_inode = 0;  // of its directory under the process root
  std::uint64_t seen_in_pass = 0;
};

// How long after its start a process may still run another program: a launcher or a shell script execs what it
// starts within moments, while a process that runs for a while keeps its program.
inline constexpr std::chrono::seconds kSettledAfter{10};
// How often the table is read whole all the same: the root listed and every process's stat read. It is the longest
// a process that runs another program long after its start goes unseen: conferencing programs start their meeting
// helpers as new processes, which the next read finds, and an old process turning into one is rare enough for half
// a minute's wait, while reading the stat of a few hundred processes more often would cost more than everything
// else the table does. It is also the longest the table keeps a process that exited where no answer rests on it.
inline constexpr std::chrono::seconds kFullReadEvery{30};
// The most new pids looked up one by one; more since the last read, and listing the root is as cheap.
inline constexpr std::int32_t kMostPidsLookedUp = 32;
// The most stats of young processes kept open: a machine that builds software runs many young processes at once,
// and each open file takes one of the program's descriptors.
inline constexpr std::size_t kMostStatsKeptOpen = 64;

// The processes other than `self`, kept between reads. The call detector asks about the processes twice a second,
// while on a desktop of a few hundred processes hardly any start, exit or run another program in half a second:
// listing the process root and opening each process's files every time cost the detector most of its time. So a
// read opens files only of a process that may have changed, and lists the root only now and then:
//  - a new process, or a reused pid, takes a pid the kernel hands out, and the root's loadavg names the last pid
//    handed out: a read looks up only the pids handed out since the last one (a thread's among them is left out);
//    many new ones (a machine that builds software hands out a thousand pids a second, most of them gone or
//    threads by the next read) are found by listing the root from the first of them on, where the root places its
//    entries by pid as /proc does: listing all its processes cost the detector most of its time there. When it
//    cannot tell (no loadavg, pids wrapped around) it lists the root whole;
//  - a young process (younger than kSettledAfter when last read) may still run another program: its stat is read
//    again once its age has doubled since the last read, and as it settles (through the file kept open), and the
//    names again only when the stat says it is another process. A launcher or a script runs what it starts within
//    moments, which the first reads see, and one that waits longer shows no later than at twice the age it had
//    when it ran the program, while a machine that builds software keeps dozens of young processes, whose stats
//    read at every read made a quarter of the detector's reads there. A settled one's stat is read at each full read
//    (every kFullReadEvery). A root without an uptime gives no ages, and then every process is young and read at
//    each read;
//  - a process that exited is forgotten when its stat cannot be read, when a listing misses it, or as soon as an
//    answer of runs() would rest on it. A pid it leaves is handed out again only after the pids have wrapped around,
//    so a process that processes() still lists is never another under its pid.
//
// The table also keeps the processes going by each key of a name (`key`, e.g. a name folded the way the caller
// compares names), updated only for the processes that came, went or changed: on a machine that builds software a
// process starts every few milliseconds, and keying every name of every process again after each change cost the
// detector more than reading the process root.
class ProcessTable {
 public:
  using NameKey = std::function<std::string(std::string_view)>;

  explicit ProcessTable(std::int32_t self, std::filesystem::path proc_root = kProcRoot, NameKey key = {},
                        const Clock& clock = system_clock())
      : self_(self), root_(std::move(proc_root)), key_(std::move(key)), clock_(clock) {}

  // Reads the table again.
  void refresh();
  // The processes of the last read; between full reads it may hold one that has exited since.
  const std::unordered_map<std::int32_t, RunningProcess>& processes() const { return processes_; }
  // Whether a process goes by a name whose key is `key` (the name itself without a key function). The processes
  // that go by it are checked to be still there.
  bool runs(const std::string& key);

 private:
  // Lists the root, reading the processes with a new directory and the young ones due, and all the others when
  // `whole`; only the processes of a range of pids when given (the root places entries by pid).
  void list_root(bool whole, std::optional<PidRange> range = std::nullopt);
  void look_up_new_pids(std::int32_t last_pid);
  // Whether a known process is young and its time to be read again has come.
  bool young_and_due(std::int32_t pid);
  void read_young_due();
  // Reads a process's stat, and its names when the stat says it is another process than the one known under its
  // pid; forgets it when it has gone.
  void read(std::int32_t pid, std::uint64_t inode);
  // Keeps what the process's stat, read from `file`, tells.
  void take(std::int32_t pid, std::uint64_t inode, FileDescriptor file, StatIdentity identity);
  std::optional<std::int32_t> last_pid_handed_out();
  void forget(std::int32_t pid);
  // Files the process's keys under it, or takes them out.
  void file_keys(std::int32_t pid, const RunningProcess& process, bool in);
  std::optional<double> uptime();

  std::int32_t self_;
  std::filesystem::path root_;
  NameKey key_;
  const Clock& clock_;
  std::unordered_map<std::int32_t, RunningProcess> processes_;
  std::unordered_map<std::string, std::vector<std::int32_t>> pids_by_key_;
  // The young processes, with the seconds after boot from which each is to be read again: walking all the
  // processes for them would cost a quiet read most.
  std::unordered_map<std::int32_t, double> young_;
  std::uint64_t pass_ = 0;
  std::size_t stats_kept_open_ = 0;
  std::optional<std::int32_t> last_pid_;  // handed out before the last read
  std::optional<std::int32_t> previous_last_pid_;  // handed out before the read before it
  // Where the root's listing places a process's entry past its pid, as the last whole listing showed: /proc places
  // each at its pid a fixed count on, so a listing can start at a pid.
  std::optional<long> place_past_pid_;
  // Pids handed out before the last read that had no process yet (the kernel hands a pid out before the process
  // shows under it): looked up once more at the next read.
  std::vector<std::int32_t> pending_pids_;
  std::chrono::steady_clock::time_point next_full_read_{};
  // Kept open: they are read at every read.
  std::optional<FileDescriptor> loadavg_;
  std::optional<FileDescriptor> uptime_file_;
  std::optional<std::optional<double>> uptime_;  // of the read under way, read once when needed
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
