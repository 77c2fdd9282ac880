// Live dictation against the local service: one 2,048-byte chunk through the dispatcher (decode, checks, queue)
// and finish to transcript (the native share of "release -> text pasted"; the target is within 30 ms); and the
// delivery of the text into a GTK entry through the real desktop adapters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <utility>  // before Boost.Asio, whose awaitable header uses std::exchange without it

#include "base/clock.h"
#include "bench_desktop.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "dictation/delivery.h"
#include "dictation/stream_commands.h"
#include "ipc/runtime_spawner.h"
#include "platform/fake/fake_keychain.h"
#include "platform/linux/accessibility_trust.h"
#include "platform/linux/atspi_focused_element.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_workspace.h"
#include "platform/linux/xtest_key_strokes.h"
#include "support/accessibility_bus.h"
#include "support/fake_voro_service.h"
#include "support/fields_window.h"
#include "support/main_loop_wait.h"
#include "support/temp_dir.h"
#include "support/test_jwt.h"

namespace {

using namespace voro;
using nlohmann::json;

struct DictationBench {
  DictationBench() {
    client::install_keychain(std::make_shared<platform::fake::FakeKeychain>());
    client::remember_session_token(voro::testing::make_test_jwt(
        voro::testing::account_claims(std::chrono::system_clock::now() + std::chrono::hours(1))));
    dictation::register_dictation_stream_state(app.states);
    dictation::register_dictation_stream_commands(commands, runtime);
  }
  ~DictationBench() {
    call("voro_dictation_stream_cancel");
    // The connection ends before the runtime does.
    for (const auto& socket : service.sockets()) socket->wait_ended();
    client::forget_session_token();
    client::install_keychain(nullptr);
  }

  std::string call(std::string name, json args = json::object()) {
    std::promise<std::string> answer;
    commands.dispatch(ipc::Invocation{std::move(name), std::move(args), ipc::CallingWindow{"notch"},
                                      [&answer](ipc::Answer reply) {
                                        answer.set_value(reply ? platform::web_json_text(*reply) : "error");
                                      }});
    return answer.get_future().get();
  }
  std::string start() {
    return json::parse(call("voro_dictation_stream_start", {{"sampleRateHz", 16000}}))["sessionId"];
  }

  voro::testing::FakeVoroService service;
  voro::testing::ScopedEnv api{"VORO_API_URL", service.base_url()};
  ipc::App app;
  net::Runtime runtime;
  ipc::RuntimeSpawner spawner{runtime};
  ipc::Dispatcher commands{app, spawner};
};

void BM_DictationSendAudioChunk(benchmark::State& state) {
  DictationBench bench;
  const json args = {{"sessionId", bench.start()}, {"audioBase64", std::string(2728, 'A') + "AAA="}};  // 2,048 bytes
  for (auto _ : state) benchmark::DoNotOptimize(bench.call("voro_dictation_stream_send_audio", args));
}
BENCHMARK(BM_DictationSendAudioChunk)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DictationFinishToTranscript(benchmark::State& state) {
  DictationBench bench;
  for (auto _ : state) {
    state.PauseTiming();
    const json args = {{"sessionId", bench.start()}};
    state.ResumeTiming();
    benchmark::DoNotOptimize(bench.call("voro_dictation_stream_finish", args));
  }
}
BENCHMARK(BM_DictationFinishToTranscript)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

namespace voro::dictation {
namespace {

using namespace std::chrono_literals;

// The toolkit's main loop of the program, on a thread of its own: it runs the default main context, as the
// program's main thread does while dictation works on a thread of the blocking pool.
class MainLoopThread {
 public:
  MainLoopThread() : thread_([this] {
    while (!stopping_) g_main_context_iteration(nullptr, TRUE);
  }) {}
  ~MainLoopThread() {
    stopping_ = true;
    g_main_context_wakeup(nullptr);
    thread_.join();
  }
  MainLoopThread(const MainLoopThread&) = delete;
  MainLoopThread& operator=(const MainLoopThread&) = delete;

 private:
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Dictation into a GTK entry over a private accessibility bus, 30 times in a fresh process (the first dictation
// included): the hold-to-dictate press begins the session and its probe, the user speaks for a second, and on
// release the text is delivered. The figure is the time from delivery's start to the entry holding the text,
// through the real probe, clipboard and keys (the service's transcript comes before it; see
// BM_DictationFinishToTranscript); the counters are its median, 90th percentile, largest and first, in ms.
void BM_DictationReleaseToTextInAGtkEntry(benchmark::State& state) {
  if (!bench::desktop().ready || !testing::AccessibilityBus::available()) {
    state.SkipWithError("no virtual X server or accessibility bus");
    return;
  }
  testing::AccessibilityBus bus;
  testing::FieldsWindow window;
  if (!bus.started() || window.next_line() != "ready" || window.ask("focus entry") != "focused entry") {
    state.SkipWithError("the entry window did not start");
    return;
  }
  MainLoopThread main_loop;
  platform::linux_adapter::X11AccessibilityTrust accessibility;
  platform::linux_adapter::X11Workspace workspace;
  platform::linux_adapter::AccessibilityHelper helper(platform::linux_adapter::accessibility_helper_beside_program());
  platform::linux_adapter::AtspiFocusedElement focused(helper);
  platform::linux_adapter::X11Clipboard clipboard;
  platform::linux_adapter::XTestKeyStrokes keys;
  FocusProbe probe(workspace, focused, [] { return false; });
  DictationPorts ports{accessibility, probe, actions::InputPorts{clipboard, keys, system_clock()},
                       start_detached_thread};
  DictationSession session;
  constexpr int kReleases = 30;
  std::vector<double> ms;
  for (auto _ : state) {
    std::string expected;
    double total = 0;
    for (int release = 0; release < kReleases; ++release) {
      const std::string id = session.current_or_capture_target(ports).session_id;
      std::this_thread::sleep_for(1s);
      const std::string word = "w" + std::to_string(release);
      expected += word;
      const auto released = std::chrono::steady_clock::now();
      auto delivery = std::async(std::launch::async, [&] { return deliver_text(ports, session, id, word, false); });
      const bool landed = testing::poll_until([&] { return window.ask("text") == "text: " + expected; }, 1ms);
      const double gap = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - released).count();
      const auto delivered = delivery.get();
      if (!landed || !delivered || delivered->delivery != "inline") {
        state.SkipWithError("a dictation did not land inline");
        return;
      }
      ms.push_back(gap);
      total += gap / 1000;
    }
    state.SetIterationTime(total);
  }
  state.counters["first_ms"] = ms.front();
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[(ms.size() * 9 + 9) / 10 - 1];
  state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_DictationReleaseToTextInAGtkEntry)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voro::dictation
