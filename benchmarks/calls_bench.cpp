#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "calls/call_roster.h"
#include "platform/linux/proc_scan.h"

namespace {

using voro::platform::linux_adapter::ProcessTable;

// The first look at the process table, which reads every process's names.
void BM_ProcessTableFirstRead(benchmark::State& state) {
  const auto self = static_cast<std::int32_t>(::getpid());
  for (auto _ : state) {
    ProcessTable table(self);
    benchmark::DoNotOptimize(table.refresh());
  }
}
BENCHMARK(BM_ProcessTableFirstRead)->Unit(benchmark::kMicrosecond);

// A look at a table read before, what a poll pays at rest; a poll takes at most one however many names it asks for.
void BM_ProcessTableRead(benchmark::State& state) {
  ProcessTable table(static_cast<std::int32_t>(::getpid()));
  table.refresh();
  for (auto _ : state) benchmark::DoNotOptimize(table.refresh());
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

void BM_CallIdentityOfLongTitle(benchmark::State& state) {
  std::string title(static_cast<std::size_t>(state.range(0)), 'A');
  title += " | Jane Doe | +1 (415) 555-0100";
  for (auto _ : state) benchmark::DoNotOptimize(voro::calls::current_call_identity(title));
}
BENCHMARK(BM_CallIdentityOfLongTitle)->Arg(256)->Arg(10'000);

}  // namespace
