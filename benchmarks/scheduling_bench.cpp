#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "scheduling/meeting_time.h"

namespace {

// A typed request of about 200 characters, with the date and clock near the end where the parser looks last.
const std::string kRequest =
    "hey can you please set up a quick intro call with Dana Lee from Acme Corp and loop in Priya from our team, "
    "we want to walk them through the pilot results and pricing, ideally next friday at 3:30 pm";

void BM_ParseMeetingDatetime(benchmark::State& state) {
  const auto now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 5} + std::chrono::hours{16};
  for (auto _ : state) benchmark::DoNotOptimize(voro::scheduling::parse_meeting_datetime(kRequest, -300, now));
  state.SetLabel(std::to_string(kRequest.size()) + " chars");
}
BENCHMARK(BM_ParseMeetingDatetime);

}  // namespace
