// Live dictation against the local service: one 2,048-byte chunk through the dispatcher (decode, checks, queue)
// and finish to transcript (the native share of "release -> text pasted"; the target is within 30 ms).

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>  // before Boost.Asio, whose awaitable header uses std::exchange without it

#include "base/clock.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "dictation/stream_commands.h"
#include "ipc/runtime_spawner.h"
#include "platform/fake/fake_keychain.h"
#include "support/fake_voro_service.h"
#include "support/temp_dir.h"
#include "support/test_jwt.h"

namespace {

using namespace voro;
using nlohmann::json;

struct DictationBench {
  DictationBench() {
    client::install_keychain(std::make_shared<platform::fake::FakeKeychain>());
    client::remember_session_token(
        testing::make_test_jwt(testing::account_claims(std::chrono::system_clock::now() + std::chrono::hours(1))));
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

  testing::FakeVoroService service;
  testing::ScopedEnv api{"VORO_API_URL", service.base_url()};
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
