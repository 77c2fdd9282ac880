// Dispatch cost per IPC call, from the argument text as the bridge receives it to the answer handed back.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>  // before Boost.Asio, whose awaitable header uses std::exchange without it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "calls/call_state.h"
#include "ipc/dispatcher.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_audio_capture.h"
#include "protocol/json/record.h"
#include "shell/shell_commands.h"

namespace {

using namespace voro;

// Tasks run on the benchmark's thread right after dispatch, so each iteration covers the whole task.
class InlineSpawner final : public ipc::TaskSpawner {
 public:
  void spawn(std::function<ipc::Task<void>()> task) override {
    boost::asio::co_spawn(io, std::move(task), boost::asio::detached);
  }
  boost::asio::io_context io;
};

struct Bench {
  Bench() {
    app.states.emplace<calls::MicOwnerFlag>();
    shell::register_shell_commands(commands, {audio, accessibility});
    commands.async(
        "voro_ask", [](std::string question, calls::MicOwnerFlag&) -> ipc::Task<std::string> { co_return question; },
        ipc::arg<std::string>("question"), ipc::state<calls::MicOwnerFlag>("state"));
  }

  std::size_t call(const char* command, std::string_view args) {
    std::size_t answered = 0;
    commands.dispatch(ipc::Invocation{command, protocol::json::parse<nlohmann::json>(args).value(),
                                      ipc::CallingWindow{"notch"},
                                      [&answered](ipc::Answer answer) { answered += answer.ok() ? 1U : 0U; }});
    spawner.io.restart();
    spawner.io.run();
    return answered;
  }

  platform::fake::FakeAudioCapture audio;
  platform::fake::FakeAccessibility accessibility;
  ipc::App app;
  InlineSpawner spawner;
  ipc::Dispatcher commands{app, spawner};
};

void BM_DispatchSyncCommand(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) benchmark::DoNotOptimize(bench.call("set_mic_owner", R"({"owner":"assistant"})"));
}
BENCHMARK(BM_DispatchSyncCommand);

void BM_DispatchAsyncCommand(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) benchmark::DoNotOptimize(bench.call("voro_ask", R"({"question":"who is on the call?"})"));
}
BENCHMARK(BM_DispatchAsyncCommand);

void BM_DispatchUnknownCommand(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) benchmark::DoNotOptimize(bench.call("notch_focus", "{}"));
}
BENCHMARK(BM_DispatchUnknownCommand);

}  // namespace
