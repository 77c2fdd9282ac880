// The Linux input adapters on a private X server: a preserving paste's clipboard snapshot and restore (a text, and
// a text with a 5 MB PNG that travels INCR both ways) against another owner, and the paste shortcut from the XTest
// press to the key event in a focused window. Each reports its median and 99th percentile in microseconds. Also the
// frontmost-window lookup the context engine makes every second, in the wake-ups and requests (round trips to the
// server) it costs with a few dozen other windows on screen, at rest and when the front window changed.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "actions/typing.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_window_list.h"
#include "platform/linux/xtest_key_strokes.h"
#include "support/desktop_session.h"

#include "support/key_window.h"  // last: it brings Xlib's macros
#include <X11/Xatom.h>
// Nothing here uses Xlib's None, Bool or Status: without them, the sources compiled after this one in a batch keep
// the enumerators of those names.
#undef None
#undef Bool
#undef Status

namespace voro::bench {
namespace {

using Clock = std::chrono::steady_clock;
using platform::PasteboardItem;

void report_spread(benchmark::State& state, std::vector<double> samples_us) {
  if (samples_us.empty()) return;
  std::sort(samples_us.begin(), samples_us.end());
  state.counters["median_us"] = samples_us[samples_us.size() / 2];
  state.counters["p99_us"] = samples_us[samples_us.size() * 99 / 100];
}

std::string png_of(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

// Another program owns the clipboard before each round; the round reads it whole and gives it back.
void BM_ClipboardSnapshotAndRestore(benchmark::State& state) {
  testing::DesktopSession desktop;
  if (!desktop.ready()) {
    state.SkipWithError("no virtual X server");
    return;
  }
  std::vector<platform::PasteboardEntry> entries{{"text/plain", "the user's copy of a sentence or two"}};
  if (state.range(0) > 0) entries.push_back({"image/png", png_of(static_cast<std::size_t>(state.range(0)))});
  const std::vector<PasteboardItem> content{PasteboardItem{entries}};
  platform::linux_adapter::X11Clipboard other;
  platform::linux_adapter::X11Clipboard ours;
  std::vector<double> samples_us;
  for (auto _ : state) {
    if (!other.write_items(content)) {
      state.SkipWithError("the other owner could not take the clipboard");
      return;
    }
    const auto start = Clock::now();
    auto snapshot = actions::read_clipboard(ours);
    const bool restored = snapshot && actions::restore_clipboard(ours, *snapshot);
    const auto elapsed = std::chrono::duration<double>(Clock::now() - start);
    if (!restored || snapshot->items.empty() || snapshot->items[0].entries.size() != entries.size()) {
      state.SkipWithError("the snapshot missed a target");
      return;
    }
    state.SetIterationTime(elapsed.count());
    samples_us.push_back(elapsed.count() * 1e6);
  }
  report_spread(state, std::move(samples_us));
}
BENCHMARK(BM_ClipboardSnapshotAndRestore)
    ->Arg(0)
    ->Arg(5 * 1024 * 1024)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A focused window of our own hears Ctrl+V as the paste target would.
void BM_PasteShortcutToKeyEvent(benchmark::State& state) {
  testing::DesktopSession desktop;
  std::optional<testing::KeyWindow> window;
  if (desktop.ready()) window.emplace();
  if (!window || !window->ready()) {
    state.SkipWithError("no virtual X server");
    return;
  }
  platform::linux_adapter::XTestKeyStrokes keys;
  std::vector<double> samples_us;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!keys.press(U'v', platform::KeyModifiers{.control = true}) || window->wait_for("^v") != "^v") {
      state.SkipWithError("the window never heard Ctrl+V");
      break;
    }
    const auto elapsed = std::chrono::duration<double>(Clock::now() - start);
    state.SetIterationTime(elapsed.count());
    samples_us.push_back(elapsed.count() * 1e6);
  }
  report_spread(state, std::move(samples_us));
}
BENCHMARK(BM_PasteShortcutToKeyEvent)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

long voluntary_switches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// `state.range(0)` windows of other programs under the focused one of ours, without a window manager. With
// `state.range(1)` the focused window's title changes before each lookup, so that every lookup reads the desktop
// afresh; without, nothing changes between lookups, as on a desktop at rest.
void BM_FrontmostWindowLookup(benchmark::State& state) {
  testing::DesktopSession desktop;
  Display* display = desktop.ready() ? XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr) {
    state.SkipWithError("no virtual X server");
    return;
  }
  const auto show = [display](long pid, const char* title) {
    const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0xffffff);
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XStoreName(display, w, title);
    XMapWindow(display, w);
    return w;
  };
  for (long i = 0; i < state.range(0); ++i) show(1, "Another program");
  const Window ours = show(getpid(), "Pipeline");
  XSetInputFocus(display, ours, RevertToParent, CurrentTime);
  XSync(display, False);
  platform::linux_adapter::X11WindowList windows;
  (void)windows.frontmost_window();  // opens the kept connection
  const bool changing = state.range(1) != 0;
  long wakeups = 0;
  const auto requests_before = windows.requests_made();
  for (auto _ : state) {
    if (changing) {
      state.PauseTiming();
      XStoreName(display, ours, state.iterations() % 2 == 0 ? "Pipeline" : "Pipeline (edited)");
      XSync(display, False);
      state.ResumeTiming();
    }
    const long before = voluntary_switches();
    if (!windows.frontmost_window()) {
      state.SkipWithError("nothing in front");
      break;
    }
    wakeups += voluntary_switches() - before;
  }
  const auto lookups = static_cast<double>(state.iterations());
  state.counters["wakeups_per_lookup"] = static_cast<double>(wakeups) / lookups;
  state.counters["requests_per_lookup"] = static_cast<double>(windows.requests_made() - requests_before) / lookups;
  XCloseDisplay(display);
}
BENCHMARK(BM_FrontmostWindowLookup)
    ->ArgNames({"windows", "changing"})
    ->Args({40, 0})
    ->Args({40, 1})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace voro::bench
