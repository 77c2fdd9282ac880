#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/clock.h"
#include "calls/call_roster.h"
#include "platform/linux/proc_scan.h"
#include "platform/linux/sound_server.h"

extern char** environ;

namespace {

using voro::platform::linux_adapter::ProcessTable;

// The first look at the process table, which reads every process's names.
void BM_ProcessTableFirstRead(benchmark::State& state) {
  const auto self = static_cast<std::int32_t>(::getpid());
  for (auto _ : state) {
    ProcessTable table(self);
    table.refresh();
    benchmark::DoNotOptimize(table.processes().size());
  }
}
BENCHMARK(BM_ProcessTableFirstRead)->Unit(benchmark::kMicrosecond);

// A look at a table read before, what a poll pays at rest; a poll takes at most one however many names it asks for.
// It lists the process root only when the pids handed out meanwhile cannot be looked up by themselves.
void BM_ProcessTableRead(benchmark::State& state) {
  ProcessTable table(static_cast<std::int32_t>(::getpid()));
  table.refresh();
  for (auto _ : state) {
    table.refresh();
    benchmark::DoNotOptimize(table.processes().size());
  }
  state.counters["processes"] = static_cast<double>(table.processes().size());
}
BENCHMARK(BM_ProcessTableRead)->Unit(benchmark::kMicrosecond);

// What the table pays for each process the machine starts: `range(0)` processes start (each running a program of its
// own, as a build's do) between two reads and exit before the next, which finds a fifth of them gone (the reads after
// it, the other parts: each read reads the stats of a fifth of the processes). The figure per new process
// holds the two reads at rest too (BM_ProcessTableRead), a share that shrinks as more processes start; few enough are
// looked up one by one, more are found by listing the process root from the first of them on.
void BM_ProcessTableNewProcesses(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  ProcessTable table(static_cast<std::int32_t>(::getpid()));
  table.refresh();
  std::vector<pid_t> started;
  char sleep_program[] = "/bin/sleep";
  char seconds[] = "60";
  char* argv[] = {sleep_program, seconds, nullptr};
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < count; ++i) {
      pid_t pid = 0;
      // Returns once the child runs the program.
      if (::posix_spawn(&pid, sleep_program, nullptr, nullptr, argv, environ) == 0) started.push_back(pid);
    }
    state.ResumeTiming();
    table.refresh();
    state.PauseTiming();
    for (const auto pid : started) ::kill(pid, SIGKILL);
    for (const auto pid : started) ::waitpid(pid, nullptr, 0);
    started.clear();
    state.ResumeTiming();
    table.refresh();
  }
  state.counters["per_new_process"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessTableNewProcesses)->Arg(8)->Arg(32)->Arg(128)->Iterations(40)->Unit(benchmark::kMicrosecond);

// Idle processes for the benchmark's length: `count` sleeps, killed and reaped at its end.
class IdleProcesses {
 public:
  explicit IdleProcesses(int count) {
    char sleep_program[] = "/bin/sleep";
    char seconds[] = "3600";
    char* argv[] = {sleep_program, seconds, nullptr};
    for (int i = 0; i < count; ++i) {
      pid_t pid = 0;
      if (::posix_spawn(&pid, sleep_program, nullptr, nullptr, argv, environ) == 0) pids_.push_back(pid);
    }
  }
  ~IdleProcesses() {
    for (const auto pid : pids_) ::kill(pid, SIGKILL);
    for (const auto pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  IdleProcesses(const IdleProcesses&) = delete;
  IdleProcesses& operator=(const IdleProcesses&) = delete;

 private:
  std::vector<pid_t> pids_;
};

std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The table's cost over a minute of the detector's reads (two a second, the two full reads among them) with
// `range(0)` idle processes on top of the machine's: the CPU time a minute, in ms (`cpu_ms_a_minute`). With
// `range(1)` 0 no program starts meanwhile (a quiet desktop); with 1 the kernel reports a start before every read
// (a machine that builds software), which has the stats read as the table read them at every read before it
// heard of starts. Run it in a process namespace of its own to count only its processes:
//   unshare --pid --fork --mount-proc build/benchmarks/voro_benchmarks --benchmark_filter=AMinute
void BM_ProcessTableAMinute(benchmark::State& state) {
  const IdleProcesses idle(static_cast<int>(state.range(0)));
  const bool starting = state.range(1) != 0;
  voro::ManualClock clock;
  ProcessTable table(static_cast<std::int32_t>(::getpid()), voro::platform::linux_adapter::kProcRoot, {}, clock,
                     [starting] { return starting; });
  table.refresh();
  std::chrono::nanoseconds spent{};
  for (auto _ : state) {
    const auto start = thread_cpu_time();
    for (int read = 0; read < 120; ++read) {
      clock.advance(std::chrono::milliseconds(500));
      table.refresh();
    }
    spent += thread_cpu_time() - start;
  }
  state.counters["processes"] = static_cast<double>(table.processes().size());
  state.counters["cpu_ms_a_minute"] =
      std::chrono::duration<double, std::milli>(spent).count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ProcessTableAMinute)
    ->Args({0, 0})
    ->Args({500, 0})
    ->Args({500, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_ZoomUdpScan(benchmark::State& state) {
  ProcessTable table(static_cast<std::int32_t>(::getpid()));
  table.refresh();
  for (auto _ : state) {
    benchmark::DoNotOptimize(voro::platform::linux_adapter::zoom_udp_sockets_open(
        voro::platform::linux_adapter::zoom_processes(table.processes())));
  }
}
BENCHMARK(BM_ZoomUdpScan)->Unit(benchmark::kMicrosecond);

// A look at the sound server, which the detector takes twice a second: over a connection of its own, and over a
// reader's kept connection while nothing changes. They need a server to talk to (the session's, or PULSE_SERVER).
constexpr std::chrono::milliseconds kSoundServerLimit{250};

void BM_SoundServerLookAlone(benchmark::State& state) {
  for (auto _ : state) {
    if (!voro::platform::linux_adapter::read_sound_server(kSoundServerLimit)) {
      state.SkipWithError("no sound server answers");
      break;
    }
  }
}
BENCHMARK(BM_SoundServerLookAlone)->Unit(benchmark::kMicrosecond);

void BM_SoundServerLookKept(benchmark::State& state) {
  voro::platform::linux_adapter::SoundServerReader reader;
  for (auto _ : state) {
    if (!reader.read(kSoundServerLimit)) {
      state.SkipWithError("no sound server answers");
      break;
    }
  }
}
BENCHMARK(BM_SoundServerLookKept)->Unit(benchmark::kMicrosecond);

void BM_CallIdentityOfLongTitle(benchmark::State& state) {
  std::string title(static_cast<std::size_t>(state.range(0)), 'A');
  title += " | Jane Doe | +1 (415) 555-0100";
  for (auto _ : state) benchmark::DoNotOptimize(voro::calls::current_call_identity(title));
}
BENCHMARK(BM_CallIdentityOfLongTitle)->Arg(256)->Arg(10'000);

}  // namespace
