// The notch on the private virtual X server: one hover tick reading the pointer through X11, what the hover
// thread costs over an idle minute, and how soon a released hold-to-dictate shortcut stops dictation.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/clock.h"
#include "bench_desktop.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "notch/hotkeys.h"
#include "notch/hover.h"
#include "notch/notch_app_state.h"
#include "notch/notch_environment.h"
#include "notch/panel_state.h"
#include "platform/fake/fake_keychain.h"
#include "platform/linux/gtk_desktop_shell.h"
#include "platform/linux/x11_pointer.h"
#include "support/main_loop_wait.h"
#include "support/temp_dir.h"
#include "support/test_jwt.h"
#include "support/timed_events.h"

// Last: the X11 headers define macros (None, Bool) that clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
// Nothing here uses Xlib's None, Bool or Status: without them, the sources compiled after this one in a batch keep
// the enumerators of those names.
#undef None
#undef Bool
#undef Status

namespace voro::notch {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr ScreenGeometry kScreen{0, 0, 1280, 800};

// The notch's outside world with the real pointer and clock, and the gate open.
void install_environment(ipc::App& app, platform::Pointer& pointer) {
  app.states.manage(std::make_shared<NotchEnvironment>(NotchEnvironment{
      .clock = system_clock(),
      .pointer = pointer,
      .allowed = [](const ipc::App&) { return true; },
      .start_thread = start_named_thread,
  }));
  app.states.emplace<NotchPanelState>();
}

// The time on a CPU of this process's thread named `name`, in seconds; none while no such thread runs.
std::optional<double> thread_cpu_seconds(std::string_view name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (!std::getline(comm, line) || line != name) continue;
    std::ifstream schedstat(task.path() / "schedstat");
    double on_cpu_ns = 0;
    if (schedstat >> on_cpu_ns) return on_cpu_ns / 1e9;
  }
  return std::nullopt;
}

void BM_NotchHoverTick(benchmark::State& state) {
  if (!bench::desktop().ready) {
    state.SkipWithError("no virtual X server");
    return;
  }
  platform::linux_adapter::X11Pointer pointer([] { return 1.0; });
  ipc::App app;
  install_environment(app, pointer);
  HoverWatcher watcher(app, kScreen);
  for (auto _ : state) watcher.tick();
}
BENCHMARK(BM_NotchHoverTick)->Unit(benchmark::kMicrosecond);

// The hover thread for a minute with the pointer away from the notch; the counter is that thread's share of one
// core (the toolkit's own threads are not counted).
void BM_NotchHoverIdleMinute(benchmark::State& state) {
  if (!bench::desktop().ready) {
    state.SkipWithError("no virtual X server");
    return;
  }
  platform::linux_adapter::X11Pointer pointer([] { return 1.0; });
  ipc::App app;
  install_environment(app, pointer);
  for (auto _ : state) {
    HoverThread thread;
    const auto started = SteadyClock::now();
    thread.start(app, kScreen);
    std::this_thread::sleep_for(60s);
    const auto cpu = thread_cpu_seconds("voro-notch-hover");
    const double wall = std::chrono::duration<double>(SteadyClock::now() - started).count();
    thread.stop();
    state.SetIterationTime(wall);
    if (!cpu) {
      state.SkipWithError("the hover thread was not found");
      return;
    }
    state.counters["cpu_percent_of_one_core"] = *cpu / wall * 100;
  }
}
BENCHMARK(BM_NotchHoverIdleMinute)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void keys(std::initializer_list<const char*> names, bool down) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  for (const char* name : names) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(name)), down ? True : False, CurrentTime);
  }
  XSync(display, False);
}

// Super+grave held until dictation starts, then released: the time from the XTest release to
// `voro://dictation-stop`, over 200 holds; the counters are its median and 99th percentile in milliseconds.
void BM_NotchDictationStopAfterRelease(benchmark::State& state) {
  if (!bench::desktop().ready) {
    state.SkipWithError("no virtual X server");
    return;
  }
  testing::TempDir storage;
  platform::linux_adapter::GtkShellOptions options{
      storage.path() / "data", storage.path() / "cache",
      [](std::string_view, const platform::OpenerFailed&) -> Result<void, std::string> { return {}; }};
  auto shell = std::make_shared<platform::linux_adapter::GtkDesktopShell>(
      bench::desktop().context, [](platform::IpcInvocation, const platform::IpcResolver&) {}, options);
  platform::linux_adapter::X11Pointer pointer([] { return 1.0; });
  auto events = std::make_shared<testing::TimedEvents>();
  ipc::App app;
  app.context = bench::desktop().context;
  app.desktop = shell;
  app.events = events;
  install_environment(app, pointer);
  app.states.emplace<NotchAppState>();
  client::install_keychain(std::make_shared<platform::fake::FakeKeychain>());
  client::remember_session_token(testing::make_test_jwt(testing::account_claims(std::chrono::system_clock::now() + 1h)));
  register_notch_hotkeys(app);
  if (!hotkeys_registered(app)) {
    state.SkipWithError("the shortcuts could not be registered");
    return;
  }
  constexpr auto kStart = R"(voro://dictation-start {"purpose":"paste"})";
  constexpr auto kStop = "voro://dictation-stop null";
  constexpr int kHolds = 200;
  std::vector<double> gaps_ms;
  for (auto _ : state) {
    double total = 0;
    for (int hold = 0; hold < kHolds; ++hold) {
      const auto pressed = SteadyClock::now();
      keys({"Super_L", "grave"}, true);
      if (!testing::poll_until([&] { return events->seen(kStart, pressed).has_value(); })) {
        state.SkipWithError("dictation did not start");
        break;
      }
      const auto released = SteadyClock::now();
      keys({"grave", "Super_L"}, false);
      if (!testing::poll_until([&] { return events->seen(kStop, released).has_value(); }, 1ms)) {
        state.SkipWithError("dictation did not stop");
        break;
      }
      const double gap = std::chrono::duration<double, std::milli>(*events->seen(kStop, released) - released).count();
      gaps_ms.push_back(gap);
      total += gap / 1000;
    }
    state.SetIterationTime(total);
  }
  unregister_notch_hotkeys(app);
  client::forget_session_token();
  if (gaps_ms.empty()) return;
  std::sort(gaps_ms.begin(), gaps_ms.end());
  state.counters["median_ms"] = gaps_ms[gaps_ms.size() / 2];
  state.counters["p99_ms"] = gaps_ms[std::min(gaps_ms.size() - 1, gaps_ms.size() * 99 / 100)];
}
BENCHMARK(BM_NotchDictationStopAfterRelease)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voro::notch
