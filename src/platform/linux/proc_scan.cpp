#include "platform/linux/proc_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "platform/linux/program_starts.h"

namespace voro::platform::linux_adapter {

namespace {

constexpr std::uint16_t kZoomMediaPort = 8801;
// Parent chains are short; the bound only protects against a cycle read from a racing /proc.
constexpr int kMaxAncestry = 256;

std::optional<std::int32_t> parse_pid(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

// A file of the process root from its start; none when it cannot be read (a process's file, once it has gone). A
// read that fills less than the buffer has reached the end: the process root hands out all it has that fits, and
// most of its files fit at once, so asking again only to be told there is no more would double the reads.
std::optional<std::string> read_from_start(const FileDescriptor& file) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const auto n = ::pread(file.get(), buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < sizeof buffer) return text;
  }
}

std::optional<FileDescriptor> open_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return FileDescriptor(fd);
}

// Plain reads: the detector reads a few files of every process several times a second.
std::optional<std::string> read_whole(const std::filesystem::path& path) {
  const auto file = open_file(path);
  return file ? read_from_start(*file) : std::nullopt;
}

struct ProcessDir {
  std::int32_t pid = 0;
  std::uint64_t inode = 0;
};

struct ProcessDirs {
  std::vector<ProcessDir> found;
  // The place of a process's entry in the listing less its pid, when every process's entry was at its pid that
  // far on (as /proc places them).
  std::optional<long> place_past_pid;
};

// The numbered entries of the process root, in directory order, with the inode each directory has: /proc makes a
// process's directory anew for each process, so a reused pid comes with another. Only those of the pids in `range`
// when the root places each process's entry at its pid `place_past_pid` on (and in the order of their pids), else
// all of them.
ProcessDirs process_dirs(const std::filesystem::path& proc_root, std::optional<PidRange> range = std::nullopt,
                         std::optional<long> place_past_pid = std::nullopt) {
  ProcessDirs dirs;
  const int fd = ::open(proc_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return dirs;
  const FileDescriptor dir(fd);
  const bool ranged = range && place_past_pid;
  long place = ranged ? ::lseek(fd, range->from + *place_past_pid, SEEK_SET) : 0;
  // /proc makes each entry as it hands it out: a range is read a few entries at a time, up to its end, where the
  // processes of higher pids (from before the pids wrapped around) would fill a buffer of the whole root's size.
  alignas(dirent64) std::array<char, 32768> buffer;
  const std::size_t size = ranged ? 2048 : buffer.size();
  std::optional<long> past_pid;
  bool placed_by_pid = true;
  for (bool more = place >= 0; more;) {
    const auto n = ::getdents64(fd, buffer.data(), size);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      const long entry_place = std::exchange(place, static_cast<long>(entry->d_off));
      const auto pid = parse_pid(entry->d_name);
      if (!pid) continue;
      if (ranged && *pid > range->to) {
        more = false;
        break;
      }
      dirs.found.push_back({*pid, entry->d_ino});
      if (!past_pid) past_pid = entry_place - *pid;
      placed_by_pid = placed_by_pid && entry_place - *pid == *past_pid;
    }
  }
  // A listing of two processes or more shows the rule, and the kernel's entries that are no process come first.
  if (placed_by_pid && dirs.found.size() >= 2 && past_pid > 0) dirs.place_past_pid = past_pid;
  return dirs;
}

std::filesystem::path process_dir(const std::filesystem::path& proc_root, std::int32_t pid) {
  return proc_root / std::to_string(pid);
}

// A stat line, "pid (comm) state ppid ...": the kernel name, and the fields after it, the state first. The name
// may itself hold ") ", so the fields are read after the last ')'.
struct StatLine {
  std::string_view comm;
  std::vector<std::string_view> fields;

  // The field `index` places after the state's, or empty when a stat cut short (a process on its way out) lacks it.
  std::string_view field(std::size_t index) const { return index < fields.size() ? fields[index] : std::string_view(); }
};

std::optional<StatLine> parse_stat(std::string_view stat) {
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  StatLine line{stat.substr(open + 1, close - open - 1), {}};
  // A stat has about fifty fields: one allocation, where growing by doubling took seven for every process of a full
  // read.
  constexpr std::size_t kFieldsAfterTheName = 52;
  line.fields.reserve(kFieldsAfterTheName);
  std::string_view rest = stat.substr(close + 1);
  constexpr std::string_view kSpace = " \n";
  for (auto begin = rest.find_first_not_of(kSpace); begin != std::string_view::npos;
       begin = rest.find_first_not_of(kSpace)) {
    rest.remove_prefix(begin);
    const auto end = std::min(rest.find_first_of(kSpace), rest.size());
    line.fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return line;
}

// The flag the kernel sets in a stat's flags for a thread of its own, which never runs a program.
constexpr unsigned long kKernelThreadFlag = 0x00200000;

// The start time (the 22nd field) tells a reused pid. The kernel name, the code's and the stack's start addresses (the
// 26th and 28th) and the bounds of the arguments (the 48th and 49th) tell a process that ran another program: the
// addresses move at every exec while address space layout is randomised, the stack's also for a program not built to
// load anywhere, and the arguments' end moves with their length, so running the same file under another first
// argument shows. All but the name and start time read 0 for another user's process, or one that has exited.
std::optional<StatIdentity> stat_identity(std::string_view stat) {
  const auto line = parse_stat(stat);
  if (!line) return std::nullopt;
  constexpr std::size_t kFlags = 6;  // counted from the state, the third field
  constexpr std::size_t kStartTime = 19;
  constexpr std::size_t kStartCode = 23;
  constexpr std::size_t kStartStack = 25;
  constexpr std::size_t kArgumentsStart = 45;
  constexpr std::size_t kArgumentsEnd = 46;
  // The signal a process's parent gets at its end: the kernel gives a thread none (-1), and a thread that runs a
  // program becomes the process and takes one. A stat cut short counts as a process's.
  constexpr std::size_t kExitSignal = 35;
  const auto flags_text = line->field(kFlags);
  unsigned long flags = 0;
  std::from_chars(flags_text.data(), flags_text.data() + flags_text.size(), flags);
  return StatIdentity{.comm = std::string(line->comm),
                      .identity = fmt::format("{}\n{}\n{}\n{}\n{}\n{}", line->comm, line->field(kStartTime),
                                              line->field(kStartCode), line->field(kStartStack),
                                              line->field(kArgumentsStart), line->field(kArgumentsEnd)),
                      .kernel_thread = (flags & kKernelThreadFlag) != 0,
                      .thread = line->field(kExitSignal) == "-1"};
}

// A file of the process root read at every read, through `file`, opened at the first and dropped when it fails.
std::optional<std::string> read_kept_open(std::optional<FileDescriptor>& file, const std::filesystem::path& path) {
  if (!file) file = open_file(path);
  auto text = file ? read_from_start(*file) : std::nullopt;
  if (!text) file.reset();
  return text;
}

std::optional<std::int32_t> parent_of(std::int32_t pid, const std::filesystem::path& proc_root) {
  const auto stat = read_whole(process_dir(proc_root, pid) / "stat");
  const auto line = stat ? parse_stat(*stat) : std::nullopt;
  if (!line) return std::nullopt;
  return parse_pid(line->field(1));
}

struct UdpSockets {
  std::unordered_set<std::uint64_t> all;
  std::unordered_set<std::uint64_t> on_media_port;
};

std::optional<std::uint16_t> port_of(std::string_view address) {
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::uint16_t port = 0;
  const auto digits = address.substr(colon + 1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port, 16);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return port;
}

void read_udp_table(const std::filesystem::path& table, UdpSockets& sockets) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode_text;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
          inode_text)) {
      continue;
    }
    std::uint64_t inode = 0;
    const auto [end, ec] = std::from_chars(inode_text.data(), inode_text.data() + inode_text.size(), inode);
    if (ec != std::errc{} || inode == 0) continue;
    sockets.all.insert(inode);
    if (port_of(local) == kZoomMediaPort || port_of(remote) == kZoomMediaPort) sockets.on_media_port.insert(inode);
  }
}

// The target of a link of the process root; none when it cannot be read. One call: the library's read_symlink
// asks for the link's size first, which the process root does not tell anyway.
std::optional<std::string> read_link(const std::filesystem::path& link) {
  char target[PATH_MAX];
  const auto n = ::readlink(link.c_str(), target, sizeof target);
  if (n < 0 || static_cast<std::size_t>(n) == sizeof target) return std::nullopt;
  return std::string(target, static_cast<std::size_t>(n));
}

std::vector<std::uint64_t> socket_inodes(const std::filesystem::path& fd_dir) {
  std::vector<std::uint64_t> inodes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(fd_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto target = read_link(it->path()).value_or("");
    constexpr std::string_view prefix = "socket:[";
    if (target.size() <= prefix.size() + 1 || target.compare(0, prefix.size(), prefix) != 0) continue;
    std::uint64_t inode = 0;
    const auto* first = target.data() + prefix.size();
    const auto [end_ptr, parse_ec] = std::from_chars(first, target.data() + target.size() - 1, inode);
    if (parse_ec == std::errc{} && *end_ptr == ']') inodes.push_back(inode);
  }
  return inodes;
}

// A link to a replaced binary reads "<path> (deleted)"; the file name before it still names the program.
std::string without_deleted_mark(const std::filesystem::path& exe) {
  std::string name = exe.filename().string();
  if (constexpr std::string_view kDeleted = " (deleted)"; name.ends_with(kDeleted)) {
    name.resize(name.size() - kDeleted.size());
  }
  return name;
}

// The names of the process whose directory is `dir` and whose kernel name is `comm` (process_names); whether its
// command line read empty goes to `no_arguments` when given.
std::vector<std::string> names_in(const std::filesystem::path& dir, std::string_view comm,
                                  bool* no_arguments = nullptr) {
  std::vector<std::string> names;
  const auto add = [&names](std::string name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  };
  if (const auto exe = read_link(dir / "exe")) add(without_deleted_mark(*exe));
  const auto command_line = read_whole(dir / "cmdline");
  if (command_line) {
    const std::string_view first(command_line->data(), std::min(command_line->find('\0'), command_line->size()));
    add(std::filesystem::path(first).filename().string());
  }
  if (no_arguments != nullptr) *no_arguments = !command_line || command_line->empty();
  add(std::string(comm));
  return names;
}

}  // namespace

std::optional<std::string> process_binary(std::int32_t pid, const std::filesystem::path& proc_root) {
  const auto dir = process_dir(proc_root, pid);
  if (const auto exe = read_link(dir / "exe"); exe && !std::filesystem::path(*exe).filename().empty()) {
    return without_deleted_mark(*exe);
  }
  const auto comm = read_whole(dir / "comm");
  if (!comm) return std::nullopt;
  return std::string(trim(*comm));
}

std::vector<std::string> process_names(std::int32_t pid, const std::filesystem::path& proc_root) {
  const auto dir = process_dir(proc_root, pid);
  const auto comm = read_whole(dir / "comm");
  return names_in(dir, comm ? trim(*comm) : std::string_view());
}

ProcessTable::ProcessTable(std::int32_t self, std::filesystem::path proc_root, NameKey key, const Clock& clock,
                           ProgramsStarted programs_started)
    : self_(self),
      root_(std::move(proc_root)),
      key_(std::move(key)),
      clock_(clock),
      programs_started_(std::move(programs_started)) {
  if (programs_started_) return;
  if (root_ == kProcRoot) {
    programs_started_ = [starts = std::make_shared<ProgramStarts>()] { return starts->since_last_look(); };
  } else {
    programs_started_ = [] { return true; };
  }
}

void ProcessTable::refresh() {
  ++pass_;
  const auto now = clock_.now();
  // Heard of before the processes are read: a start reported meanwhile is read at the next read.
  if (programs_started_()) reads_after_a_start_ = kReadsAfterAStart;
  // Read before the root is looked at: a pid handed out meanwhile is looked up at the next read.
  const auto last_pid = last_pid_handed_out();
  const bool whole = now >= next_full_read_;
  if (whole) next_full_read_ = now + kFullReadEvery;
  if (whole || !last_pid || !last_pid_ || *last_pid < *last_pid_) {
    list_root();
  } else if (*last_pid - *last_pid_ <= kMostPidsLookedUp) {
    look_up_new_pids(*last_pid);
  } else if (!place_past_pid_) {
    list_root();
  } else {
    // From the pids of the read before too: a process may show only after its pid was read as handed out.
    const bool earlier = previous_last_pid_ && *previous_last_pid_ <= *last_pid_;
    list_root(PidRange{(earlier ? *previous_last_pid_ : *last_pid_) + 1, *last_pid});
  }
  read_changed_names(whole ? NamesRead::all : reads_after_a_start_ > 0 ? NamesRead::a_part : NamesRead::few);
  if (reads_after_a_start_ > 0) --reads_after_a_start_;
  previous_last_pid_ = std::exchange(last_pid_, last_pid);
}

std::optional<std::int32_t> ProcessTable::last_pid_handed_out() {
  const auto text = read_kept_open(loadavg_, root_ / "loadavg");
  if (!text) return std::nullopt;
  // The last field of its one line.
  const auto line = trim(*text);
  return parse_pid(line.substr(line.rfind(' ') + 1));
}

void ProcessTable::list_root(std::optional<PidRange> range) {
  auto dirs = process_dirs(root_, range, place_past_pid_);
  if (!range) place_past_pid_ = dirs.place_past_pid;
  for (const auto [pid, inode] : dirs.found) {
    if (pid == self_) continue;
    // The same directory is the same process (a reused pid gets a new one), whose stat tells whether it ran another
    // program.
    if (const auto known = processes_.find(pid); known != processes_.end() && known->second.dir_inode == inode) {
      known->second.seen_in_pass = pass_;
      continue;
    }
    read(pid, inode);
    // A whole listing is the first read and the full reads, whose reads would open the stat files of all the
    // processes found since: opened while the directory is at hand, the first minute after a start costs what the
    // others do. The processes a busy machine starts are read by range, and only those that live on are opened.
    if (const auto found = processes_.find(pid); !range && found != processes_.end() && !found->second.kernel_thread) {
      keep_stat_open(pid, found->second);
    }
  }
  // A listing of a range of pids tells nothing of the processes outside it.
  std::vector<std::int32_t> gone;
  for (const auto& [pid, process] : processes_) {
    if (process.seen_in_pass != pass_ && (!range || (pid >= range->from && pid <= range->to))) gone.push_back(pid);
  }
  for (const auto pid : gone) forget(pid);
  pending_pids_.clear();
}

void ProcessTable::look_up_new_pids(std::int32_t last_pid) {
  auto pids = std::exchange(pending_pids_, {});
  const auto looked_up_before = pids.size();
  for (auto pid = *last_pid_ + 1; pid <= last_pid; ++pid) pids.push_back(pid);
  for (std::size_t i = 0; i < pids.size(); ++i) {
    const auto pid = pids[i];
    // A pid handed out again: the process known under it has exited.
    forget(pid);
    if (pid == self_) continue;
    // The stat a process is read by also tells a thread's pid from it, and one that shows nothing yet.
    const auto stat = read_whole(process_dir(root_, pid) / "stat");
    auto identity = stat ? stat_identity(*stat) : std::nullopt;
    struct stat dir {};
    if (!identity) {
      if (i >= looked_up_before) pending_pids_.push_back(pid);
    } else if (!identity->thread && ::stat(process_dir(root_, pid).c_str(), &dir) == 0) {
      take(pid, dir.st_ino, std::move(*identity));
    }
  }
}

void ProcessTable::read_changed_names(NamesRead which) {
  std::vector<std::pair<std::int32_t, StatIdentity>> changed;
  std::vector<std::int32_t> gone;
  std::vector<std::int32_t> closer;
  const auto look_at = [&](std::int32_t pid, RunningProcess& process) {
    if (process.kernel_thread || process.read_in_pass == pass_) return;
    // A part of the processes at each read sees a change within kNameParts reads at that part of the cost; an
    // answer that rested on a process stands on it no longer than a read, and those are few, as are the processes
    // whose names are looked at closer.
    const bool in_part = which == NamesRead::all ||
                         (which == NamesRead::a_part && pid % kNameParts == static_cast<std::int32_t>(pass_ % kNameParts));
    const bool look_closer = process.cut_name || process.no_arguments;
    if (!in_part && !process.answers && !look_closer) return;
    auto now = stat_now(pid, process);
    if (!now) {
      gone.push_back(pid);
    } else if (now->identity != process.identity) {
      changed.emplace_back(pid, std::move(*now));
    } else if (look_closer) {
      closer.push_back(pid);
    }
  };
  if (which != NamesRead::few) {
    for (auto& [pid, process] : processes_) look_at(pid, process);
  } else {
    for (const auto pid : read_every_read_) look_at(pid, processes_.at(pid));
  }
  for (const auto pid : gone) forget(pid);
  for (auto& [pid, identity] : changed) take(pid, processes_.at(pid).dir_inode, std::move(identity));
  // The stat of another user's process shows none of the addresses an exec lays out, so it stays the same when such a
  // process runs the program whose name was cut, or lays out the arguments of the program it runs: its other names
  // tell.
  for (const auto pid : closer) {
    auto& process = processes_.at(pid);
    if (names_in(process_dir(root_, pid), process.comm) == process.names) continue;
    process.identity.clear();
    read(pid, process.dir_inode);
  }
}

void ProcessTable::note_read_every_read(std::int32_t pid, const RunningProcess& process) {
  // A kernel thread reads no arguments but runs no program: it is never read again.
  if (!process.kernel_thread && (process.answers || process.cut_name || process.no_arguments)) {
    read_every_read_.insert(pid);
  } else {
    read_every_read_.erase(pid);
  }
}

bool ProcessTable::cut_name(const RunningProcess& process) const {
  if (process.kernel_thread || process.comm.size() != kKernelNameLength) return false;
  const auto key = key_ ? key_(process.comm) : process.comm;
  return std::any_of(asked_.begin(), asked_.end(),
                     [&key](const std::string& asked) { return asked.size() > key.size() && asked.starts_with(key); });
}

std::optional<StatIdentity> ProcessTable::stat_now(std::int32_t pid, RunningProcess& process) {
  // Read as the known process when its stat cannot be read for another reason than its having gone (out of
  // descriptors): a process is forgotten only once the kernel says so.
  const auto known = [&process] {
    return StatIdentity{.comm = process.comm, .identity = process.identity, .kernel_thread = process.kernel_thread};
  };
  keep_stat_open(pid, process);
  std::optional<FileDescriptor> for_this_read;
  if (!process.stat_file) {
    // Past the bound the file serves this read only; within it, the open just failed.
    if (stats_kept_open_ >= kMostStatsKeptOpen) for_this_read = open_file(process_dir(root_, pid) / "stat");
    if (!for_this_read) return errno == ENOENT || errno == ESRCH ? std::nullopt : std::optional(known());
  }
  const auto text = read_from_start(process.stat_file ? *process.stat_file : *for_this_read);
  if (!text) return errno == ESRCH ? std::nullopt : std::optional(known());
  // A process that has been reaped reads empty; one that has exited but not been reaped still reads.
  return stat_identity(*text);
}

void ProcessTable::keep_stat_open(std::int32_t pid, RunningProcess& process) {
  if (process.stat_file || stats_kept_open_ >= kMostStatsKeptOpen) return;
  process.stat_file = open_file(process_dir(root_, pid) / "stat");
  if (process.stat_file) ++stats_kept_open_;
}

void ProcessTable::read(std::int32_t pid, std::uint64_t inode) {
  const auto stat = read_whole(process_dir(root_, pid) / "stat");
  auto identity = stat ? stat_identity(*stat) : std::nullopt;
  if (!identity) {
    forget(pid);
    return;
  }
  take(pid, inode, std::move(*identity));
}

void ProcessTable::take(std::int32_t pid, std::uint64_t inode, StatIdentity identity) {
  auto& process = processes_[pid];
  if (process.names.empty() || process.identity != identity.identity) {
    file_keys(pid, process, false);
    // The same directory is the same process, which ran another program: its stat file reads it still.
    if (process.dir_inode != inode) close_stat(process);
    auto stat_file = std::exchange(process.stat_file, std::nullopt);
    process = RunningProcess{};
    process.stat_file = std::move(stat_file);
    process.names = names_in(process_dir(root_, pid), trim(identity.comm), &process.no_arguments);
    process.comm = std::string(trim(identity.comm));
    process.identity = std::move(identity.identity);
    if (process.names.empty()) {
      close_stat(process);
      processes_.erase(pid);
      read_every_read_.erase(pid);
      ++changes_;
      return;
    }
    for (const auto& name : process.names) {
      auto key = key_ ? key_(name) : name;
      if (std::find(process.keys.begin(), process.keys.end(), key) == process.keys.end()) {
        process.keys.push_back(std::move(key));
      }
    }
    file_keys(pid, process, true);
    ++changes_;
  }
  process.kernel_thread = identity.kernel_thread;
  process.cut_name = cut_name(process);
  process.dir_inode = inode;
  process.seen_in_pass = pass_;
  process.read_in_pass = pass_;
  note_read_every_read(pid, process);
}

bool ProcessTable::runs(const std::string& key) {
  if (asked_.insert(key).second) {
    for (auto& [pid, process] : processes_) {
      process.cut_name = cut_name(process);
      note_read_every_read(pid, process);
    }
  }
  const auto at = pids_by_key_.find(key);
  if (at == pids_by_key_.end()) return false;
  for (const auto pid : std::vector(at->second)) read(pid, processes_.at(pid).dir_inode);
  const auto still = pids_by_key_.find(key);
  if (still == pids_by_key_.end()) return false;
  for (const auto pid : still->second) {
    auto& process = processes_.at(pid);
    process.answers = true;
    note_read_every_read(pid, process);
  }
  return true;
}

void ProcessTable::forget(std::int32_t pid) {
  const auto at = processes_.find(pid);
  if (at == processes_.end()) return;
  close_stat(at->second);
  file_keys(pid, at->second, false);
  processes_.erase(at);
  read_every_read_.erase(pid);
  ++changes_;
}

void ProcessTable::close_stat(RunningProcess& process) {
  if (!process.stat_file) return;
  process.stat_file.reset();
  --stats_kept_open_;
}

void ProcessTable::file_keys(std::int32_t pid, const RunningProcess& process, bool in) {
  for (const auto& key : process.keys) {
    auto& pids = pids_by_key_[key];
    if (in) {
      pids.push_back(pid);
    } else {
      std::erase(pids, pid);
    }
    if (pids.empty()) pids_by_key_.erase(key);
  }
}

bool is_self_or_descendant(std::int32_t pid, std::int32_t self, const std::filesystem::path& proc_root) {
  std::optional<std::int32_t> current = pid;
  for (int depth = 0; current && depth < kMaxAncestry; ++depth) {
    if (*current == self) return true;
    if (*current == 1) return false;
    current = parent_of(*current, proc_root);
  }
  return false;
}

std::vector<ZoomProcess> zoom_processes(const std::unordered_map<std::int32_t, RunningProcess>& processes) {
  std::vector<ZoomProcess> zoom;
  for (const auto& [pid, process] : processes) {
    const auto at = ascii_lower(process.comm).find("zoom");
    if (at != std::string::npos) zoom.push_back({pid, at == 0});
  }
  return zoom;
}

bool zoom_udp_sockets_open(const std::vector<ZoomProcess>& zoom, const std::filesystem::path& proc_root) {
  // Without a Zoom process there is nothing to match the sockets against: the tables are not read.
  if (zoom.empty()) return false;
  UdpSockets sockets;
  read_udp_table(proc_root / "net" / "udp", sockets);
  read_udp_table(proc_root / "net" / "udp6", sockets);
  if (sockets.all.empty()) return false;
  for (const auto& [pid, named_zoom] : zoom) {
    const auto& relevant = named_zoom ? sockets.all : sockets.on_media_port;
    for (const auto inode : socket_inodes(process_dir(proc_root, pid) / "fd")) {
      if (relevant.count(inode) != 0) return true;
    }
  }
  return false;
}

}  // namespace voro::platform::linux_adapter
