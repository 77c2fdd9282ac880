#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <string>

#include "calls/call_roster.h"
#include "platform/linux/proc_scan.h"
#include "platform/linux/sound_server.h"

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
}
BENCHMARK(BM_ProcessTableRead)->Unit(benchmark::kMicrosecond);

void BM_ZoomUdpScan(benchmark::State& state) {
  ProcessTable table(static_cast<std::int32_t>(::getpid()));
  table.refresh();
  for (auto _ : state) {
    benchmark::DoNotOptimize(voro::platform::linux_adapter::zoom_udp_sockets_open(table.processes()));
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
