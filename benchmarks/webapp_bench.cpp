#include <benchmark/benchmark.h>

#include "webapp/asset_request.h"
#include "webapp/generated_context.h"

namespace {

// Start-up builds the context once before the first window exists.
void BM_BuildContext(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(voro::webapp::build_context());
}
BENCHMARK(BM_BuildContext);

void BM_AssetLookupMiss(benchmark::State& state) {
  const auto context = voro::webapp::build_context();
  for (auto _ : state) benchmark::DoNotOptimize(context->assets.contains("/_app/immutable/chunks/missing.js"));
}
BENCHMARK(BM_AssetLookupMiss);

// A route answered with the boot document: three misses, decoding, and the page's policy.
void BM_ResolveRoute(benchmark::State& state) {
  const auto context = voro::webapp::build_context();
  for (auto _ : state) benchmark::DoNotOptimize(voro::webapp::resolve_asset_request(*context, "/notch"));
}
BENCHMARK(BM_ResolveRoute);

}  // namespace
