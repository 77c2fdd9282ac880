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
#include <unordered_set>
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
struct StatIdentity {
  std::string comm;
  // What tells this process from a later one under the same pid, or from itself after it ran another program.
  std::string identity;
  bool kernel_thread = false;
  // One of a process's threads answering under a pid of its own, which /proc does without listing it.
  bool thread = false;
};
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
  // its kernel name, start time and the addresses an exec lays out anew, from its stat (StatIdentity).
  std::string identity;
  bool kernel_thread = false;
  // Its stat file, kept open once the process is known: read after a program started somewhere, it tells that the
  // process ran another program or has gone.
  std::optional<FileDescriptor> stat_file;
  // An answer of the table rested on it: its stat is read at every read.
  bool answers = false;
  // Its kernel name is a name asked for cut short (the kernel keeps 15 bytes of it): running the program asked for
  // would leave that name as it is, so its stat and names are read at every read.
  bool cut_name = false;
  // Its command line read empty: a process part-way through running a program (the kernel gives it the program's
  // kernel name before it lays out the program's arguments) or one that has exited. Its names are read at every
  // read until they change.
  bool no_arguments = false;
  std::uint64_t dir_inode = 0;  // of its directory under the process root
  std::uint64_t seen_in_pass = 0;
  std::uint64_t read_in_pass = 0;  // its stat
};

// How often the table is read whole all the same: the root listed and every process's stat read, through its file
// kept open. It is the longest a process that renames itself or runs a program no watched loader starts
// (ProgramStarts) goes unseen, and the longest a process the kernel never said it handed a pid to goes unlisted.
// Opening, reading and closing the stats of a few hundred processes cost more than everything else the table does at
// rest; reading them through files kept open costs a sixth of that.
inline constexpr std::chrono::seconds kFullReadEvery{30};
// The parts the processes are split into by pid for the reads after a program started: each read reads the stats of
// one part, so a process is read within this many reads.
inline constexpr int kNameParts = 5;
// The reads that read stats after a program started: the one that hears of it and the five after, so each part of
// the processes is read once after the start has surely changed its process (the kernel reports the loader's
// opening a moment before it renames the process). Two reads a second see every start within three seconds.
inline constexpr int kReadsAfterAStart = kNameParts + 1;
// The length the kernel cuts a process's kernel name to.
inline constexpr std::size_t kKernelNameLength = 15;
// The most new pids looked up one by one; more since the last read, and listing the root is as cheap.
inline constexpr std::int32_t kMostPidsLookedUp = 32;
// The most stat files kept open. A desktop runs a few hundred processes besides the kernel's threads; a process past
// the bound has its file opened at each read instead, which costs about six times the read, and keeps it once
// another process's has been closed. Each open file takes one of the program's descriptors, of which a desktop
// session gives it 1024.
inline constexpr std::size_t kMostStatsKeptOpen = 512;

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
//  - a process that runs another program shows it in its stat (StatIdentity: the program's kernel name, and the
//    addresses the exec laid out anew, also for the same file under another first argument); and running a program
//    opens its loader, which the kernel reports (ProgramStarts). So only a read that heard of a start, and the five
//    after it, read stats (and the full reads, all of them): a fifth of the processes at each through their files
//    kept open (by pid), a sixth of what opening, reading and closing them would cost, and a process's names only
//    when its stat says it changed. A machine that builds software starts programs all the time, so what a read after
//    a start reads is what the table costs there. A process is seen to run a meeting program within six reads of the
//    start, whatever its age (a wrapper that waits before it runs one), and to run something else in its place the
//    same way; one that an answer of runs() rested on has its stat read at every read, and is seen at the next, and
//    one whose kernel name is a name asked for cut short, or that was read part-way through running a program, has
//    its stat and names read at every read. A read at rest reads no process's file, and looks at no process but those
//    few: a system call per process, at every other read, cost a desktop of a few hundred processes more than
//    everything else the detector does, and so did walking all of them; a kernel thread runs no program and is not
//    read again;
//  - a process that exited is forgotten at the read that reads its stat, which fails: an answer reads the stat of
//    each process it rests on, so one that exited answers nothing. A pid it leaves is
//    handed out again only after the pids have wrapped around, and a read that finds it handed out again forgets
//    the process known under it, so a process that processes() lists is never another under its pid.
//
// The table also keeps the processes going by each key of a name (`key`, e.g. a name folded the way the caller
// compares names), updated only for the processes that came, went or changed: on a machine that builds software a
// process starts every few milliseconds, and keying every name of every process again after each change cost the
// detector more than reading the process root.
class ProcessTable {
 public:
  using NameKey = std::function<std::string(std::string_view)>;

  // Whether a program may have started since the last call (ProgramStarts::since_last_look).
  using ProgramsStarted = std::function<bool()>;

  // Without `programs_started`, the machine's loaders are watched for the machine's process root, and every read of
  // another root counts as one after a start.
  explicit ProcessTable(std::int32_t self, std::filesystem::path proc_root = kProcRoot, NameKey key = {},
                        const Clock& clock = system_clock(), ProgramsStarted programs_started = {});

  // Reads the table again.
  void refresh();
  // The processes of the last read.
  const std::unordered_map<std::int32_t, RunningProcess>& processes() const { return processes_; }
  // Counts the processes that came, went or ran another program: what is worked out from processes() need be
  // worked out again only when it moved.
  std::uint64_t changes() const { return changes_; }
  // Whether a process goes by a name whose key is `key` (the name itself without a key function). The stat of each
  // process that goes by it is read again first: an answer rests on it still being there and running the program
  // it was read with, even one of the same kernel name; and its stat is read at every read from then on. A process
  // whose kernel name is this name cut short has its stat and names read at every read from then on.
  bool runs(const std::string& key);

 private:
  // Lists the root, reading the processes with a new directory and forgetting those gone; only the processes of a
  // range of pids when given (the root places entries by pid).
  void list_root(std::optional<PidRange> range = std::nullopt);
  void look_up_new_pids(std::int32_t last_pid);
  // Whose stats a read reads besides those read at every read: all (a full read), a part (after a program started)
  // or no others.
  enum class NamesRead { all, a_part, few };
  // Reads the stats of the processes `which` says, not read in this pass, and of each read at every read, and the
  // names of one whose stat changed; the names of each whose kernel name is a name asked for cut short or that had
  // no arguments; forgets the ones that have gone.
  void read_changed_names(NamesRead which);
  // Whether the process's kernel name is a name asked for cut short.
  bool cut_name(const RunningProcess& process) const;
  // Files the process among those read at every read, or takes it out, as its flags say.
  void note_read_every_read(std::int32_t pid, const RunningProcess& process);
  // What the process's stat, read through its file kept open, tells now; none when the process has gone.
  std::optional<StatIdentity> stat_now(std::int32_t pid, RunningProcess& process);
  // Reads a process's stat, and its names when the stat says it is another process than the one known under its
  // pid; forgets it when it has gone.
  void read(std::int32_t pid, std::uint64_t inode);
  // Keeps what the process's stat tells.
  void take(std::int32_t pid, std::uint64_t inode, StatIdentity identity);
  std::optional<std::int32_t> last_pid_handed_out();
  void forget(std::int32_t pid);
  // Opens the process's stat file and keeps it, when it has none and the bound allows.
  void keep_stat_open(std::int32_t pid, RunningProcess& process);
  // Closes the stat file kept for the process, if any.
  void close_stat(RunningProcess& process);
  // Files the process's keys under it, or takes them out.
  void file_keys(std::int32_t pid, const RunningProcess& process, bool in);

  std::int32_t self_;
  std::filesystem::path root_;
  NameKey key_;
  const Clock& clock_;
  std::unordered_map<std::int32_t, RunningProcess> processes_;
  std::unordered_map<std::string, std::vector<std::int32_t>> pids_by_key_;
  ProgramsStarted programs_started_;
  std::unordered_set<std::string> asked_;  // the keys runs() was asked for
  // The processes whose stat is read at every read (answers, cut_name or no_arguments): a read at rest looks at
  // them alone.
  std::unordered_set<std::int32_t> read_every_read_;
  std::uint64_t changes_ = 0;
  std::uint64_t pass_ = 0;
  int reads_after_a_start_ = 0;  // left to read stats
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
  // Kept open: it is read at every read.
  std::optional<FileDescriptor> loadavg_;
};

// The name of the process's executable (the file name of its exe link, else its comm); none when it is gone.
std::optional<std::string> process_binary(std::int32_t pid, const std::filesystem::path& proc_root = kProcRoot);

// Whether `pid` is `self` or a process started, directly or further down, by `self`.
bool is_self_or_descendant(std::int32_t pid, std::int32_t self, const std::filesystem::path& proc_root = kProcRoot);

// A process whose kernel name contains "zoom" (compared lower-cased), and whether it begins with it.
struct ZoomProcess {
  std::int32_t pid = 0;
  bool named_zoom = false;
};
std::vector<ZoomProcess> zoom_processes(const std::unordered_map<std::int32_t, RunningProcess>& processes);

// Whether one of the Zoom processes has its media path open: one whose kernel name begins with "zoom" holds a UDP
// socket, or one whose kernel name contains "zoom" holds a UDP socket on Zoom's media port 8801.
bool zoom_udp_sockets_open(const std::vector<ZoomProcess>& zoom, const std::filesystem::path& proc_root = kProcRoot);

}  // namespace voro::platform::linux_adapter
