#include "platform/linux/proc_scan.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/clock.h"
#include "base/text.h"
#include "support/temp_dir.h"

namespace voro::platform::linux_adapter {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::chrono_literals;

// A made-up process table: each process gets the files the scans read. As in /proc, a process's directory never
// has the inode of an earlier process's: a process gone keeps its directory, moved aside, until the table is
// dropped, so the file system cannot hand that inode to the next directory made. Its loadavg names the last pid
// handed out, which a new process's directory makes its own.
class FakeProc {
 public:
  FakeProc() { hand_out(1); }

  const fs::path& root() const { return dir_.path(); }

  // `started` and `code` stand for the start time and the code's address in the stat. Writes the files of a new
  // process, or of one that runs another program.
  void process(int pid, int ppid, std::string_view name, std::string_view command_line, int started = 100,
               int code = 4096) {
    write_process(pid, pid, ppid, name, command_line, 0, started, code);
  }
  void kernel_thread(int pid, std::string_view name) { write_process(pid, pid, 2, name, "", 0x00200000, 50, 0); }
  // A thread of `process` under a pid of its own: /proc answers to it without listing it, which a directory here
  // cannot do, so a test has the table list the root no more once it laid one out.
  void thread(int tid, int process, std::string_view name) {
    write_process(tid, process, 1, name, "", 0, 100, 4096);
  }
  void exe(int pid, std::string_view target) {
    const auto link = root() / std::to_string(pid) / "exe";
    fs::remove(link);
    fs::create_symlink(target, link);
  }
  // A file kept open reads nothing once its process has gone, as in /proc.
  void gone(int pid) {
    fs::resize_file(root() / std::to_string(pid) / "stat", 0);
    fs::resize_file(root() / std::to_string(pid) / "comm", 0);
    fs::rename(root() / std::to_string(pid), exited_.path() / std::to_string(exited_count_++));
  }
  void hand_out(int pid) {
    write(root() / "loadavg", "0.10 0.20 0.30 1/200 " + std::to_string(pid) + "\n");
  }
  void socket(int pid, int fd, std::uint64_t inode) {
    fs::create_symlink("socket:[" + std::to_string(inode) + "]", root() / std::to_string(pid) / "fd" / std::to_string(fd));
  }
  void udp(std::string_view table, std::string_view rows) {
    fs::create_directories(root() / "net");
    write(root() / "net" / std::string(table),
          "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref "
          "pointer drops\n" + std::string(rows));
  }
  // Whether a new directory hands its pid out; off to lay out a process the table is not told of.
  bool hands_out = true;

 private:
  static void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }
  void write_process(int pid, int group, int ppid, std::string_view name, std::string_view command_line, int flags,
                     int started, int code) {
    const auto dir = root() / std::to_string(pid);
    if (!fs::exists(dir) && hands_out) hand_out(pid);
    fs::create_directories(dir / "fd");
    // A thread's exit signal is -1, a process's its parent's SIGCHLD (17).
    write(dir / "stat", std::to_string(pid) + " (" + std::string(name) + ") S " + std::to_string(ppid) +
                            " 1 1 0 -1 " + std::to_string(flags) + " 0 0 0 0 0 0 0 0 20 0 1 0 " +
                            std::to_string(started) + " 0 0 0 " + std::to_string(code) +
                            " 8192 0 0 0 0 0 0 0 0 0 0 " + (group == pid ? "17" : "-1") + " 0 0 0 0 0 0");
    write(dir / "comm", std::string(name) + "\n");
    write(dir / "cmdline", command_line);
  }
  voro::testing::TempDir dir_;
  voro::testing::TempDir exited_;
  int exited_count_ = 0;
};

// The names of each process in the table, by pid.
std::map<int, std::vector<std::string>> names_in(const ProcessTable& table) {
  std::map<int, std::vector<std::string>> names;
  for (const auto& [pid, process] : table.processes()) names[pid] = process.names;
  return names;
}

// A change to the process table, and the names the table then holds for `pid` (none: it holds no `pid`).
struct Step {
  const char* what;
  std::function<void()> change;
  int pid;
  std::vector<std::string> names;
};

// Takes `reads` reads after each change.
void read_after_each(ProcessTable& table, const std::vector<Step>& steps, int reads = 1) {
  for (const auto& step : steps) {
    step.change();
    for (int i = 0; i < reads; ++i) table.refresh();
    const auto at = table.processes().find(step.pid);
    EXPECT_EQ(at == table.processes().end() ? std::vector<std::string>{} : at->second.names, step.names) << step.what;
  }
}

bool zoom_media(const FakeProc& proc) {
  ProcessTable table(1, proc.root());
  table.refresh();
  return zoom_udp_sockets_open(zoom_processes(table.processes()), proc.root());
}

std::string udp_row(std::string_view local, std::string_view remote, std::uint64_t inode) {
  return "  1: " + std::string(local) + " " + std::string(remote) +
         " 07 00000000:00000000 00:00000000 00000000  1000        0 " + std::to_string(inode) +
         " 2 0000000000000000 0\n";
}

TEST(ProcScanTest, AProcessGoesByItsExecutableFirstArgumentAndKernelNamesNotItsOtherArguments) {
  FakeProc proc;
  proc.process(5, 1, "voro", "voro\0--dia\0"s);
  proc.process(7, 1, "chrome", "/opt/google/chrome/chrome\0--launch-immediately\0"s);
  proc.exe(7, "/opt/google/chrome/chrome (deleted)");
  proc.process(8, 1, "kworker/0:1", "");
  proc.process(9, 1, "Teams Meeting", "/opt/teams/Teams Meeting Audio\0-x\0"s);
  fs::create_directories(proc.root() / "10");  // exited while being read
  fs::create_directories(proc.root() / "self");

  EXPECT_EQ(process_names(7, proc.root()), std::vector<std::string>{"chrome"});
  EXPECT_EQ(process_names(9, proc.root()), (std::vector<std::string>{"Teams Meeting Audio", "Teams Meeting"}));
  EXPECT_EQ(process_names(8, proc.root()), std::vector<std::string>{"kworker/0:1"});
  EXPECT_TRUE(process_names(10, proc.root()).empty());
  ProcessTable table(5, proc.root());
  table.refresh();
  EXPECT_EQ(names_in(table), (std::map<int, std::vector<std::string>>{
                                 {7, {"chrome"}}, {8, {"kworker/0:1"}}, {9, {"Teams Meeting Audio", "Teams Meeting"}}}));
  ProcessTable missing(5, "/nonexistent/proc");
  missing.refresh();
  EXPECT_TRUE(missing.processes().empty());
}

// The table keeps a process's names while its kernel name stays, and a kernel thread's while its directory is the
// same; a reused pid, another program or a process gone shows within kNameParts reads.
TEST(ProcScanTest, TheTableReadsNamesAgainOnlyForAProcessItHasNotSeen) {
  FakeProc proc;
  ManualClock clock;
  proc.process(20, 1, "bash", "/bin/bash\0"s);
  proc.process(21, 1, "slack", "/usr/bin/slack\0"s);
  proc.kernel_thread(30, "kworker/0:1-events");
  ProcessTable table(5, proc.root(), {}, clock);
  table.refresh();

  read_after_each(table, {
      {"nothing changed", [] {}, 20, {"bash"}},
      // What the process says of itself changes, not the program it runs: the names read before stand.
      {"its arguments rewritten", [&] { proc.process(20, 1, "bash", "/tmp/renamed\0"s); }, 20, {"bash"}},
      {"the pid reused", [&] {
         proc.gone(20);
         proc.process(20, 1, "bash", "/usr/bin/zoom\0"s, 200);
       }, 20, {"zoom", "bash"}},
      {"another program run", [&] { proc.process(20, 1, "zoom", "/opt/zoom/zoom\0"s, 200); }, 20, {"zoom"}},
      {"the next full read", [&] { clock.advance(kFullReadEvery); }, 20, {"zoom"}},
      {"another process gone", [&] { proc.gone(21); }, 21, {}},
      {"a kernel thread at other work", [&] { proc.kernel_thread(30, "kworker/0:1-mm"); }, 30,
       {"kworker/0:1-events"}},
      {"a kernel thread's pid reused", [&] {
         proc.gone(30);
         proc.process(30, 1, "CptHost", "/opt/zoom/cpthost\0"s);
       }, 30, {"cpthost", "CptHost"}},
  }, kNameParts);
}

// Processes of any age that run a meeting program and run something else in its place: whether the meeting
// program's name runs after kNameParts reads, or after the next one for a process an answer rested on. A wrapper runs it
// long after its own start (the stat's start time says an hour after boot, the uptime two), a shell gives the
// program it runs a meeting program's name (the two of pids read at different reads), and a meeting program's
// process runs another program. One that does so under the same kernel name changes nothing a read reads: the
// answer itself, resting on that process, reads its stat again.
TEST(ProcScanTest, AProcessThatRunsAnotherProgramShowsWithinAFewReadsWhateverItsAge) {
  const auto ticks = static_cast<int>(::sysconf(_SC_CLK_TCK));
  const int an_hour_after_boot = 3600 * ticks;
  FakeProc proc;
  ManualClock clock;
  std::ofstream(proc.root() / "uptime") << "7200.00 3600.00\n";
  proc.process(40, 1, "join-meeting", "/bin/bash\0/usr/local/bin/join-meeting\0"s, an_hour_after_boot);
  proc.process(41, 1, "bash", "/bin/bash\0"s, an_hour_after_boot);
  ProcessTable table(5, proc.root(), [](std::string_view name) { return ascii_lower(name); }, clock);
  table.refresh();

  struct Row {
    const char* what;
    std::function<void()> change;
    int reads;
    bool running;
  };
  const std::vector<Row> rows{
      {"a wrapper waits", [] {}, kNameParts, false},
      {"the wrapper runs the meeting program",
       [&] { proc.process(40, 1, "CptHost", "/opt/zoom/CptHost\0-key\0"s, an_hour_after_boot, 8192); }, kNameParts, true},
      {"the meeting program runs another program",
       [&] { proc.process(40, 1, "zoom", "/opt/zoom/zoom\0"s, an_hour_after_boot, 12288); }, 1, false},
      {"a shell runs a program under a meeting program's name",
       [&] { proc.process(41, 1, "sleep", "CptHost\0"s "600\0"s, an_hour_after_boot, 8192); }, kNameParts, true},
      {"which runs another program of the same kernel name",
       [&] { proc.process(41, 1, "sleep", "sleep\0"s "600\0"s, an_hour_after_boot, 12288); }, 1, false},
      {"and then the meeting program again",
       [&] { proc.process(41, 1, "CptHost", "/opt/zoom/CptHost\0"s, an_hour_after_boot, 16384); }, kNameParts, true},
      {"which exits", [&] { proc.gone(41); }, 1, false},
  };
  for (const auto& row : rows) {
    row.change();
    for (int i = 0; i < row.reads; ++i) table.refresh();
    EXPECT_EQ(table.runs("cpthost"), row.running) << row.what;
  }
}

// A read reads the kernel names of a part of the processes, the next part at the next read, and those an answer
// rested on at every read: a process that runs another program or exits shows at the next read when an answer
// rested on it, and within kNameParts reads whichever part it falls in otherwise. The table alone is looked at,
// which an answer would read again.
TEST(ProcScanTest, AProcessAnAnswerRestedOnIsReadAtEveryReadAndAnyOtherWithinAFewReads) {
  FakeProc proc;
  ManualClock clock;
  for (const int pid : {50, 51}) proc.process(pid, 1, "CptHost", "/opt/zoom/CptHost\0"s);
  for (const int pid : {60, 61}) proc.process(pid, 1, "bash", "/bin/bash\0"s);
  for (const int pid : {70, 71}) proc.process(pid, 1, "slack", "/usr/bin/slack\0"s);
  ProcessTable table(5, proc.root(), [](std::string_view name) { return ascii_lower(name); }, clock);
  table.refresh();
  ASSERT_TRUE(table.runs("cpthost"));
  const auto names_of = [&](int pid) {
    const auto at = table.processes().find(pid);
    return at == table.processes().end() ? std::vector<std::string>{} : at->second.names;
  };

  for (const int pid : {50, 51}) proc.process(pid, 1, "zoom", "/opt/zoom/zoom\0"s, 100, 8192);
  for (const int pid : {60, 61}) proc.process(pid, 1, "CptHost", "/opt/zoom/CptHost\0"s, 100, 8192);
  for (const int pid : {70, 71}) proc.gone(pid);
  table.refresh();
  for (const int pid : {50, 51}) EXPECT_EQ(names_of(pid), std::vector<std::string>{"zoom"}) << pid;
  for (int read = 1; read < kNameParts; ++read) table.refresh();
  for (const int pid : {60, 61}) EXPECT_EQ(names_of(pid), std::vector<std::string>{"CptHost"}) << pid;
  for (const int pid : {70, 71}) EXPECT_EQ(names_of(pid), std::vector<std::string>{}) << pid;

  ASSERT_TRUE(table.runs("cpthost"));
  for (const int pid : {60, 61}) proc.gone(pid);
  table.refresh();
  for (const int pid : {60, 61}) EXPECT_EQ(names_of(pid), std::vector<std::string>{}) << pid;
}

// The reads of the files in a fake root, as the kernel reports them: each read of a file of a watched directory.
class FileReads {
 public:
  FileReads() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FileReads() { ::close(fd_); }
  FileReads(const FileReads&) = delete;
  FileReads& operator=(const FileReads&) = delete;
  void watch(const fs::path& dir) { ::inotify_add_watch(fd_, dir.c_str(), IN_ACCESS); }
  // The reads since the last call, by file name.
  std::map<std::string, int> take() {
    std::map<std::string, int> reads;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len > 0) ++reads[event->name];
      }
    }
    return reads;
  }

 private:
  int fd_;
};

// A machine that builds software: a dozen processes start between two reads, half a second apart, and some run
// another program, young or old. A read reads the stats of the new processes and of a part of the known ones, and
// the names only of the new ones and of those whose stat it found changed; and a process that runs another program
// shows within kNameParts reads.
TEST(ProcScanTest, AReadReadsTheNamesOnlyOfNewProcessesAndOfThoseThatRanAnotherProgram) {
  FakeProc proc;
  ManualClock clock;
  FileReads reads;
  ProcessTable table(5, proc.root(), {}, clock);
  constexpr int kPerRead = 12;
  constexpr int kReads = 24;
  // The read at which each process, started at the first read, runs another program.
  const std::map<int, int> execs{{100, 1}, {101, 3}, {102, 6}, {103, 13}, {104, 23}};
  int known = 0;
  std::set<int> seen_running_another;
  for (int read = 0; read < kReads; ++read) {
    clock.advance(500ms);
    for (int i = 0; i < kPerRead; ++i) {
      const int pid = 100 + read * kPerRead + i;
      proc.process(pid, 1, "cc1plus", "/usr/libexec/cc1plus\0"s);
      reads.watch(proc.root() / std::to_string(pid));
    }
    for (const auto& [pid, at] : execs) {
      if (at == read) proc.process(pid, 1, "zoom", "/opt/zoom/zoom\0"s);
    }
    table.refresh();
    auto read_now = reads.take();
    int seen_now = 0;
    for (const auto& [pid, at] : execs) {
      const auto& names = table.processes().at(pid).names;
      const bool zoom = names == std::vector<std::string>{"zoom"};
      if (read < at || read >= at + kNameParts - 1) {
        EXPECT_EQ(zoom, read >= at) << pid << " at read " << read;
      }
      if (!zoom) {
        EXPECT_EQ(names, std::vector<std::string>{"cc1plus"}) << pid << " at read " << read;
      }
      if (zoom && seen_running_another.insert(pid).second) ++seen_now;
    }
    EXPECT_EQ(read_now["cmdline"], kPerRead + seen_now) << "read " << read;
    // The known pids are one run of numbers, so a part of them by pid is a kNameParts-th of them, rounded.
    EXPECT_NEAR(read_now["stat"], kPerRead + static_cast<double>(known) / kNameParts, 1.0) << "read " << read;
    EXPECT_EQ(read_now["comm"], 0) << "read " << read;
    known += kPerRead;
  }
}

// A desktop at rest: while no program starts, a read reads no process's file, only the loadavg; a start heard
// of has the stats of a part of the processes read at that read and at each of the five after it, so a process that
// ran another program shows within kNameParts reads of the start, whatever its age, also one that ran the same file
// under another first argument. One an answer rested on is read at every read all the same. A full read reads every
// stat, and no names but of a process whose stat changed: a process that renamed itself shows there.
TEST(ProcScanTest, WhileNoProgramStartsAReadReadsNoProcessFile) {
  FakeProc proc;
  ManualClock clock;
  FileReads reads;
  for (int pid = 20; pid < 40; ++pid) {
    proc.process(pid, 1, "bash", "/bin/bash\0"s);
    reads.watch(proc.root() / std::to_string(pid));
  }
  proc.process(50, 1, "CptHost", "/opt/zoom/CptHost\0"s);
  reads.watch(proc.root() / "50");
  bool started = false;
  ProcessTable table(5, proc.root(), [](std::string_view name) { return ascii_lower(name); }, clock,
                     [&started] { return std::exchange(started, false); });
  table.refresh();
  ASSERT_TRUE(table.runs("cpthost"));
  reads.take();

  struct Row {
    const char* what;
    std::function<void()> change;
    bool start_heard;
    int reads;
    int shells_read;  // stats of the twenty shells read over those reads
    int names_read;   // processes whose names were read
    int pid;
    std::vector<std::string> names;
  };
  const std::vector<Row> rows{
      {"at rest", [] {}, false, 20, 0, 0, 33, {"bash"}},
      {"a shell runs the meeting program, unheard of (a static program)",
       [&] { proc.process(33, 1, "CptHost", "/opt/zoom/CptHost\0"s, 100, 8192); }, false, 4, 0, 0, 33, {"bash"}},
      {"a start heard of", [] {}, true, kNameParts, 20, 1, 33, {"CptHost"}},
      {"the last read after it", [] {}, false, 1, 20 / kNameParts, 0, 33, {"CptHost"}},
      {"at rest again", [] {}, false, 10, 0, 0, 33, {"CptHost"}},
      {"a shell runs the meeting program, heard of",
       [&] { proc.process(24, 1, "CptHost", "/opt/zoom/CptHost\0"s, 100, 8192); }, true, kNameParts, 20, 1, 24,
       {"CptHost"}},
      {"the last read after that", [] {}, false, 1, 20 / kNameParts, 0, 24, {"CptHost"}},
      {"a shell renames itself", [&] { proc.process(35, 1, "CptHost", "/bin/bash\0"s); }, false, 4, 0, 0, 35,
       {"bash"}},
      {"the next full read: every stat, and the names of the one that changed",
       [&] { clock.advance(kFullReadEvery); }, false, 1, 20, 1, 35, {"bash", "CptHost"}},
      {"a shell runs itself under the meeting program's name, heard of",
       [&] { proc.process(36, 1, "bash", "CptHost\0"s, 100, 8192); }, true, kNameParts, 20, 1, 36,
       {"CptHost", "bash"}},
      {"the last read after that one", [] {}, false, 1, 20 / kNameParts, 0, 36, {"CptHost", "bash"}},
      {"a shell runs itself under the meeting program's name, unheard of",
       [&] { proc.process(37, 1, "bash", "CptHost\0"s, 100, 8192); }, false, 4, 0, 0, 37, {"bash"}},
      {"the full read after it", [&] { clock.advance(kFullReadEvery); }, false, 1, 20, 1, 37, {"CptHost", "bash"}},
  };
  for (const auto& row : rows) {
    row.change();
    started = row.start_heard;
    // Taken after each read: the kernel folds a file's reads in a row into one report until it is taken.
    std::map<std::string, int> read_now;
    for (int i = 0; i < row.reads; ++i) {
      table.refresh();
      for (const auto& [file, count] : reads.take()) read_now[file] += count;
    }
    EXPECT_EQ(read_now["stat"], row.shells_read + row.reads) << row.what << " (the answer's process at each read)";
    EXPECT_EQ(read_now["cmdline"], row.names_read) << row.what;
    EXPECT_EQ(read_now["comm"], 0) << row.what;
    EXPECT_EQ(table.processes().at(row.pid).names, row.names) << row.what;
  }
  EXPECT_TRUE(table.runs("cpthost"));
}

// A process whose kernel name is a name asked for cut to the kernel's fifteen bytes has its names read at every
// read: running the program of that name keeps its kernel name, and no start need be heard. Names the kernel did
// not cut, and cut names of names not asked for, are read as any other.
TEST(ProcScanTest, AProcessWhoseKernelNameIsANameAskedForCutShortIsReadAtEveryRead) {
  struct Row {
    const char* before;  // the program it runs first, and its kernel name cut from it
    const char* after;   // the program it then runs, under the same kernel name
    const char* asked;
    bool seen_at_once;
  };
  const std::vector<Row> rows{
      {"Teams Meeting Alpha", "Teams Meeting Audio", "Teams Meeting Audio", true},
      {"Teams Meeting Audio", "Teams Meeting Alpha", "Teams Meeting Audio", true},
      {"zCCIMeetingHostX", "zCCIMeetingHostY", "zCCIMeetingHostY", true},
      {"Teams Meeting Alpha", "Teams Meeting Audio", "Teams Meeting", false},  // the name asked is no longer
      {"Teams Meeting Alpha", "Teams Meeting Audio", "Slack Huddle Audio", false},
  };
  for (const auto& row : rows) {
    FakeProc proc;
    ManualClock clock;
    const auto key = [](std::string_view name) { return ascii_lower(name); };
    const std::string comm = std::string(row.before).substr(0, kKernelNameLength);
    proc.process(30, 1, comm, "/opt/teams/"s + row.before + "\0"s);
    proc.exe(30, "/opt/teams/"s + row.before);
    ProcessTable table(5, proc.root(), key, clock, [] { return false; });
    table.refresh();
    const bool before = table.runs(key(row.asked));
    table.refresh();
    proc.process(30, 1, comm, "/opt/teams/"s + row.after + "\0"s, 100, 8192);
    proc.exe(30, "/opt/teams/"s + row.after);
    table.refresh();
    const bool after = table.runs(key(row.asked));
    EXPECT_EQ(before != after, row.seen_at_once) << row.before << " -> " << row.after << " asked " << row.asked;
    clock.advance(kFullReadEvery);
    table.refresh();
    EXPECT_EQ(table.runs(key(row.asked)), std::string_view(row.after) == row.asked) << row.after << ": full read";
  }
}

// A process read part-way through running a program has the program's kernel name and no arguments yet: its names
// are read again at every read until it has them, no start heard of.
TEST(ProcScanTest, AProcessReadBeforeItHasItsArgumentsIsReadAgainUntilItHasThem) {
  FakeProc proc;
  ManualClock clock;
  proc.process(30, 1, "sleep", "");
  ProcessTable table(5, proc.root(), [](std::string_view name) { return ascii_lower(name); }, clock,
                     [] { return false; });
  table.refresh();
  EXPECT_FALSE(table.runs("cpthost"));
  proc.process(30, 1, "sleep", "CptHost\0"s "600\0"s, 100, 8192);
  table.refresh();
  EXPECT_TRUE(table.runs("cpthost"));
}

// A read lists the root only when it cannot look up the pids handed out since the last one by themselves (pids
// wrapped around, or too many), or in a full read: a process laid out without its pid handed out shows only then. A pid handed out before its process shows is looked up once more, and a thread's is left out.
TEST(ProcScanTest, TheRootIsListedOnlyWhenThePidsHandedOutCannotBeLookedUpOrNowAndThen) {
  FakeProc proc;
  ManualClock clock;
  proc.process(60, 1, "slack", "/usr/bin/slack\0"s);  // from before the pids wrapped around
  proc.process(20, 1, "bash", "/bin/bash\0"s);
  ProcessTable table(5, proc.root(), {}, clock);
  table.refresh();
  const auto unannounced = [&](int pid, std::string_view name) {
    proc.hands_out = false;
    proc.process(pid, 1, name, "");
    proc.hands_out = true;
  };
  const int beyond_look_ups = 3 + kMostPidsLookedUp + 1;

  read_after_each(table, {
      {"a process whose pid was not handed out", [&] { unannounced(40, "signal"); }, 40, {}},
      {"the next full read", [&] { clock.advance(kFullReadEvery); }, 40, {"signal"}},
      {"pids wrapped around", [&] {
         unannounced(41, "discord");
         proc.process(3, 1, "zoom", "");
       }, 41, {"discord"}},
      {"more new pids than are looked up", [&] {
         unannounced(42, "teams");
         proc.hand_out(beyond_look_ups);
       }, 42, {"teams"}},
      {"a pid handed out before its process shows", [&] { proc.hand_out(beyond_look_ups + 1); },
       beyond_look_ups + 1, {}},
      {"its process shown", [&] { unannounced(beyond_look_ups + 1, "CptHost"); }, beyond_look_ups + 1,
       {"CptHost"}},
      {"a process's pid handed out again, to a thread", [&] {
         proc.gone(60);
         proc.thread(60, 20, "pool-worker");
       }, 60, {}},
  });
}

// The keys of the running names follow the processes that come, change program and go, a key staying while any
// process still goes by it. A process that exits is noticed as soon as an answer rests on it, any other within two
// reads.
TEST(ProcScanTest, TheTableKnowsWhichKeysRunAsProcessesComeChangeAndGo) {
  FakeProc proc;
  ManualClock clock;
  proc.process(22, 1, "bash", "/bin/bash\0"s);
  proc.process(20, 1, "Zoom", "/opt/zoom/Zoom\0"s);
  proc.process(21, 1, "zoom", "/usr/bin/zoom\0"s);
  proc.process(23, 1, "slack", "/usr/bin/slack\0"s);
  ProcessTable table(5, proc.root(), [](std::string_view name) { return ascii_lower(name); }, clock);
  table.refresh();
  const auto running = [&](std::initializer_list<const char*> keys) {
    std::vector<bool> found;
    for (const auto* key : keys) found.push_back(table.runs(key));
    return found;
  };
  EXPECT_EQ(running({"zoom", "Zoom", "bash", "teams"}), (std::vector<bool>{true, false, true, false}));

  proc.gone(20);
  table.refresh();
  EXPECT_TRUE(table.runs("zoom")) << "another process still goes by it";
  proc.gone(21);
  EXPECT_FALSE(table.runs("zoom")) << "the last process going by it exited";
  proc.gone(22);
  proc.process(22, 1, "teams", "/usr/bin/teams\0"s, 300);  // the pid handed out again, to another program
  table.refresh();
  EXPECT_EQ(running({"zoom", "bash", "teams"}), (std::vector<bool>{false, false, true}));

  proc.gone(23);
  for (int read = 0; read < kNameParts; ++read) table.refresh();
  EXPECT_FALSE(table.processes().contains(23));
  EXPECT_TRUE(table.runs("teams"));
}

// Against the machine's own /proc: a thread's pid handed out since the last read is left out, and a process
// started since then is read by its names, its kernel name among them, whether the new pids are few enough to be
// looked up or so many that the root is listed from the first of them on.
TEST(ProcScanTest, TheMachinesProcessTableLeavesThreadsOutAndReadsNewProcesses) {
  for (const int threads_gone : {0, 2 * kMostPidsLookedUp}) {
    ProcessTable table(1);
    table.refresh();
    for (int i = 0; i < threads_gone; ++i) std::thread([] {}).join();
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    std::thread thread([&] {
      tid = ::gettid();
      while (!done) std::this_thread::yield();
    });
    while (tid == 0) std::this_thread::yield();
    const pid_t child = ::fork();
    if (child == 0) {
      ::pause();
      ::_exit(0);
    }
    ASSERT_GT(child, 0);
    table.refresh();
    done = true;
    thread.join();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    const auto& processes = table.processes();
    EXPECT_FALSE(processes.contains(tid)) << threads_gone;
    EXPECT_TRUE(processes.contains(::getpid())) << threads_gone;
    ASSERT_TRUE(processes.contains(child)) << threads_gone;
    const auto& names = processes.at(child).names;
    EXPECT_NE(std::find(names.begin(), names.end(), processes.at(child).comm), names.end()) << threads_gone;
  }
}

// Against the machine's own /proc: a shell the table has read waits for a line and then runs a program under a
// meeting program's name (one nothing else on the machine goes by, copies of this test running at once among them),
// once another program and once itself under that first argument only. The table finds it within kNameParts reads,
// and its end at the next read, an answer having rested on it: the stat file kept open follows the process through
// the program it runs, and answers no more once it has been reaped.
TEST(ProcScanTest, TheMachinesProcessTableSeesAProcessRunAnotherProgramAndEnd) {
  struct Row {
    const char* what;
    const char* script;  // run by bash with the name as $0, once a line came
  };
  const std::vector<Row> rows{
      {"another program", "read -r _; exec -a \"$0\" /bin/sleep 600"},
      {"the same program under another first argument", "read -r _; exec -a \"$0\" /bin/bash -c 'read -r _'"},
  };
  for (const auto& row : rows) {
    const std::string program = "CptHost-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
    const std::string key = ascii_lower(program);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(go[0], STDIN_FILENO);
      ::close(go[0]);
      ::close(go[1]);
      ::execl("/bin/bash", "bash", "-c", row.script, program.c_str(), nullptr);
      ::_exit(127);
    }
    ASSERT_GT(child, 0);
    ::close(go[0]);
    // A program runs once its arguments are laid out, the last step of running it: the kernel name changes before
    // it, and a busy machine can hold the process between the two for a while.
    const auto first_argument_is = [&](const std::string& wanted) {
      const auto deadline = std::chrono::steady_clock::now() + 30s;
      for (;;) {
        std::ifstream in(kProcRoot / std::to_string(child) / "cmdline");
        std::string argument;
        std::getline(in, argument, '\0');
        if (argument == wanted || std::chrono::steady_clock::now() >= deadline) return argument == wanted;
        std::this_thread::yield();
      }
    };
    ASSERT_TRUE(first_argument_is("bash")) << row.what;
    ProcessTable table(1, kProcRoot, [](std::string_view name) { return ascii_lower(name); });
    table.refresh();
    EXPECT_TRUE(table.processes().contains(child)) << row.what;
    EXPECT_FALSE(table.runs(key)) << row.what;

    ASSERT_EQ(::write(go[1], "\n", 1), 1);
    EXPECT_TRUE(first_argument_is(program)) << row.what;
    for (int read = 0; read < kNameParts; ++read) table.refresh();
    EXPECT_TRUE(table.runs(key)) << row.what;

    ::close(go[1]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    table.refresh();
    EXPECT_FALSE(table.processes().contains(child)) << row.what;
  }
}

TEST(ProcScanTest, DescendantsFollowTheParentChain) {
  FakeProc proc;
  proc.process(5, 1, "voro", "voro");
  proc.process(6, 5, "WebKitWebProcess", "WebKitWebProcess");
  proc.process(7, 6, "odd) name (x", "helper");
  proc.process(8, 1, "zoom", "zoom");
  proc.process(9, 42, "orphan", "orphan");  // its parent is gone

  EXPECT_TRUE(is_self_or_descendant(5, 5, proc.root()));
  EXPECT_TRUE(is_self_or_descendant(7, 5, proc.root()));
  EXPECT_FALSE(is_self_or_descendant(8, 5, proc.root()));
  EXPECT_FALSE(is_self_or_descendant(9, 5, proc.root()));
  EXPECT_FALSE(is_self_or_descendant(1234, 5, proc.root()));
}

TEST(ProcScanTest, ZoomMediaSocketsAreFoundByOwnerAndPort) {
  FakeProc proc;
  proc.udp("udp", udp_row("0100007F:1F40", "00000000:0000", 111) + udp_row("0A000001:C350", "0A0000FE:2261", 222));
  proc.udp("udp6", "");
  proc.process(10, 1, "chrome", "chrome");
  proc.socket(10, 3, 111);
  EXPECT_FALSE(zoom_media(proc));

  proc.process(11, 1, "WebZoomHost", "zoom helper");
  proc.socket(11, 4, 111);
  EXPECT_FALSE(zoom_media(proc));  // "zoom" inside its name, and not on the media port
  proc.socket(11, 5, 222);
  EXPECT_TRUE(zoom_media(proc));
}

TEST(ProcScanTest, AZoomProcessWithAnyUdpSocketCounts) {
  FakeProc proc;
  proc.udp("udp6", udp_row("00000000000000000000000000000000:1F40", "00000000000000000000000000000000:0000", 333));
  proc.process(12, 1, "zoom", "/opt/zoom/zoom");
  EXPECT_FALSE(zoom_media(proc));
  proc.socket(12, 7, 333);
  EXPECT_TRUE(zoom_media(proc));
}

}  // namespace
}  // namespace voro::platform::linux_adapter
