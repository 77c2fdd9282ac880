// The desktop shell on a private virtual X server: how long the first page and the first command take from a cold
// shell, what the program and its web processes hold at idle, and the round trip of one command from a page.
//
// Not measured here: a second scripts/run with nothing changed spends about 1.1 s in setup and build (web stamp
// matches, ninja has no work; measured on a loaded 8-core machine) before the program starts, about 1 s more to the
// window.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench_desktop.h"
#include "platform/linux/gtk_desktop_shell.h"
#include "support/desktop_session.h"
#include "support/main_loop_wait.h"
#include "support/temp_dir.h"
#include "webapp/generated_context.h"

namespace voro::platform::linux_adapter {
namespace {

using testing::page_loaded;
using testing::spin_until;
using Clock = std::chrono::steady_clock;

constexpr int kRoundTrips = 1000;

// Starts `body` as an async function in the page without waiting for it.
void start_in_page(WebKitWebView* view, const std::string& body) {
  webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

using bench::desktop;

// Every arrival of the benchmark's command, timed here: the gap between two arrivals is one whole round trip
// (the reply reaching the page and the page sending the next).
struct Arrivals {
  std::vector<Clock::time_point> at;
};

std::unique_ptr<GtkDesktopShell> make_shell(const std::filesystem::path& storage, Arrivals& arrivals) {
  GtkShellOptions options{storage / "data", storage / "cache",
                          [](std::string_view, const OpenerFailed&) -> Result<void, std::string> { return {}; }};
  return std::make_unique<GtkDesktopShell>(
      desktop().context,
      [&arrivals](IpcInvocation, const IpcResolver& resolve) {
        arrivals.at.push_back(Clock::now());
        resolve(ipc_value("null"));
      },
      options);
}

struct Kilobytes {
  long rss = 0;
  long pss = 0;
};

Kilobytes memory_of(pid_t pid) {
  Kilobytes total;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  std::getline(rollup, key);  // the address range the totals cover
  long value = 0;
  std::string unit;
  while (rollup >> key >> value >> unit) {
    if (key == "Rss:") total.rss = value;
    if (key == "Pss:") total.pss = value;
  }
  return total;
}

// This process and the web processes it started (directly or through their own helpers).
Kilobytes program_memory() {
  std::vector<pid_t> family{getpid()};
  for (std::size_t i = 0; i < family.size(); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      pid_t parent = 0;
      std::istringstream rest(line.substr(close + 2));
      rest >> state >> parent;
      if (parent == family[i]) family.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  Kilobytes total;
  for (const pid_t pid : family) {
    const auto one = memory_of(pid);
    total.rss += one.rss;
    total.pss += one.pss;
  }
  return total;
}

// From a cold shell (no web process yet) to the first page's load-finished and to the first command answered.
void BM_DesktopColdStart(benchmark::State& state) {
  if (!desktop().ready) {
    state.SkipWithError("no virtual X server");
    return;
  }
  double first_load_ms = 0;
  double first_round_trip_ms = 0;
  Kilobytes idle;
  for (auto _ : state) {
    testing::TempDir storage;
    Arrivals arrivals;
    const auto start = Clock::now();
    auto shell = make_shell(storage.path(), arrivals);
    if (!shell->create_declared_windows() || !shell->windows().show("onboarding")) {
      state.SkipWithError("windows could not be built");
      return;
    }
    WebKitWebView* view = shell->web_view("onboarding");
    if (!spin_until([&] { return page_loaded(view); })) {
      state.SkipWithError("the first page did not load");
      return;
    }
    const auto loaded = Clock::now();
    start_in_page(view, "await window.__VORO_IPC__.invoke('bench_noop', {});");
    spin_until([&] { return !arrivals.at.empty(); });
    const auto answered = Clock::now();
    first_load_ms = std::chrono::duration<double, std::milli>(loaded - start).count();
    first_round_trip_ms = std::chrono::duration<double, std::milli>(answered - start).count();
    state.SetIterationTime(std::chrono::duration<double>(answered - start).count());
    // Idle: every window built at start has its page loaded, nothing running.
    spin_until([&] { return page_loaded(shell->web_view("notch")); });
    idle = program_memory();
  }
  state.counters["first_load_ms"] = first_load_ms;
  state.counters["first_ipc_ms"] = first_round_trip_ms;
  state.counters["idle_rss_MiB"] = static_cast<double>(idle.rss) / 1024.0;
  state.counters["idle_pss_MiB"] = static_cast<double>(idle.pss) / 1024.0;
}
BENCHMARK(BM_DesktopColdStart)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// 1,000 sequential invokes from a loaded page.
void BM_DesktopIpcRoundTrip(benchmark::State& state) {
  if (!desktop().ready) {
    state.SkipWithError("no virtual X server");
    return;
  }
  testing::TempDir storage;
  Arrivals arrivals;
  auto shell = make_shell(storage.path(), arrivals);
  if (!shell->create_declared_windows() || !shell->windows().create(*webapp::find_window_declaration("meeting")) ||
      !shell->windows().show("meeting") || !spin_until([&] { return page_loaded(shell->web_view("meeting")); })) {
    state.SkipWithError("the page did not load");
    return;
  }
  std::vector<double> gaps_us;
  for (auto _ : state) {
    arrivals.at.clear();
    start_in_page(shell->web_view("meeting"),
                  "for (let i = 0; i <= " + std::to_string(kRoundTrips) +
                      "; i++) await window.__VORO_IPC__.invoke('bench_noop', {i});");
    spin_until([&] { return arrivals.at.size() == kRoundTrips + 1; });
    for (std::size_t i = 1; i < arrivals.at.size(); ++i) {
      gaps_us.push_back(std::chrono::duration<double, std::micro>(arrivals.at[i] - arrivals.at[i - 1]).count());
    }
    state.SetIterationTime(std::chrono::duration<double>(arrivals.at.back() - arrivals.at.front()).count());
  }
  std::sort(gaps_us.begin(), gaps_us.end());
  if (gaps_us.empty()) return;
  state.counters["median_us"] = gaps_us[gaps_us.size() / 2];
  state.counters["p99_us"] = gaps_us[gaps_us.size() * 99 / 100];
  state.SetItemsProcessed(static_cast<std::int64_t>(gaps_us.size()));
}
BENCHMARK(BM_DesktopIpcRoundTrip)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voro::platform::linux_adapter
