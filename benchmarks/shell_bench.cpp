// Dispatch cost per IPC call, from the argument text as the bridge receives it to the answer handed back, and the
// whole of the program's own work for a page's call: the message as the bridge posts it read and checked by the
// router, the command run by the dispatcher and its answer written as the reply the page receives.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>  // before Boost.Asio, whose awaitable header uses std::exchange without it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "calls/call_state.h"
#include "ipc/dispatcher.h"
#include "platform/desktop/ipc_router.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_desktop_shell.h"
#include "protocol/json/record.h"
#include "shell/shell_commands.h"
#include "webapp/generated_context.h"
#include "webapp/window_declarations.h"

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

// The call the start-up benchmark's probe makes from the notch page, from the text the shell's message handler
// receives to the reply text it hands back.
void BM_PageCallThroughRouter(benchmark::State& state) {
  Bench bench;
  const auto context = webapp::build_context();
  platform::fake::FakeDesktopWindows windows;
  platform::desktop::EventHub events([](std::string_view, const std::string&) {});
  platform::desktop::ShellPlugins plugins(windows, events, [](std::string_view) -> Result<void, std::string> { return {}; },
                                          context->package);
  platform::desktop::IpcRouter router(context->permissions, plugins,
                                      [&bench](platform::IpcInvocation call, platform::IpcResolver resolve) {
                                        bench.commands.dispatch(ipc::Invocation{
                                            std::move(call.command), std::move(call.args),
                                            ipc::CallingWindow{std::move(call.window_label)}, std::move(resolve)});
                                      });
  const std::string origin(webapp::kAppOrigin);
  const std::string message = "page-token " + origin + "\n\"get_keystone_url\"\n{}";
  std::size_t replied = 0;
  for (auto _ : state) {
    router.route({origin, "page-token", "notch"}, message,
                 [&replied](platform::IpcReply reply) { replied += platform::desktop::reply_text(reply).size(); });
  }
  benchmark::DoNotOptimize(replied);
}
BENCHMARK(BM_PageCallThroughRouter);

}  // namespace
