#include <benchmark/benchmark.h>

#include <string>

#include "base/email_extract.h"
#include "base/log_filter.h"

namespace {

void BM_ExtractEmailFromLongText(benchmark::State& state) {
  std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  text += " write to jane.doe+deals@example.com today";
  for (auto _ : state) benchmark::DoNotOptimize(voro::extract_email_from_text(text));
}
BENCHMARK(BM_ExtractEmailFromLongText)->Arg(1024)->Arg(64 * 1024);

void BM_FilterDecision(benchmark::State& state) {
  const auto filter = voro::log::choose_filter(std::string("info,voro_desktop_lib=debug,hyper=warn"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter.enabled(voro::log::Level::Debug, "voro_desktop_lib::calls::detector"));
  }
}
BENCHMARK(BM_FilterDecision);

}  // namespace
