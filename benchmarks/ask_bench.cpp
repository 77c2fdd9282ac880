#include <benchmark/benchmark.h>

#include "ask/vision.h"
#include "painted_screen.h"
#include "platform/linux/x11_screen_capture.h"

namespace {

// The picture inside every question about the screen: grab of the whole primary output, shrink to 1280 pixels on
// the longer side, JPEG at quality 60, base64. Arguments: the screen's width and height.
void BM_CaptureVisionPayload(benchmark::State& state) {
  const voro::bench::PaintedScreen screen(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!screen.ready()) {
    state.SkipWithError("no virtual X server");
    return;
  }
  voro::platform::linux_adapter::X11ScreenCapture capture;
  voro::ask::VisionCaptureHandle handle;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto payload = voro::ask::capture_vision_payload(handle, capture);
    if (!payload) {
      state.SkipWithError("no picture");
      return;
    }
    bytes = payload->image_base64.size();
  }
  state.counters["base64_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CaptureVisionPayload)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
