#include "shell/ipc_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include "ipc/runtime_spawner.h"
#include "net/runtime.h"
#include "platform/fake/fake_desktop_shell.h"
#include "support/manual_spawner.h"

namespace voro::shell {
namespace {

// The driver over a dispatcher with a few real command names, its tasks run when the test says.
class IpcDriverTest : public ::testing::Test {
 protected:
  IpcDriverTest() {
    app.events = std::make_shared<JsonLinesEmitter>(writer);
    commands.sync("get_keystone_url", [] { return std::string("http://service.test"); });
    commands.sync(
        "notch_log",
        [](ipc::App& handle, const std::string& message) -> Result<void, std::string> {
          return handle.events->emit("voro://state", nlohmann::json(message));
        },
        ipc::app_handle(), ipc::arg<std::string>("message"));
    commands.sync("notch_collapse", [](const ipc::CallingWindow& window, ipc::App& handle) {
      static_cast<void>(handle.events->emit_to(window.label, "voro://notch-panel", nlohmann::json(false)));
    }, ipc::calling_window(), ipc::app_handle());
    commands.async(
        "voro_ask", [](nlohmann::json question) -> ipc::Task<nlohmann::json> { co_return question; },
        ipc::arg<nlohmann::json>("question"));
  }

  std::string lines() {
    std::string text = out.str();
    out.str("");
    return text;
  }

  std::ostringstream out;
  LineWriter writer{out};
  ipc::App app;
  testing::ManualSpawner spawner;
  ipc::Dispatcher commands{app, spawner};
  IpcDriver driver{commands, writer};
};

TEST_F(IpcDriverTest, AnswersEachRequestLineUnderItsId) {
  driver.handle_line(R"({"window":"notch","cmd":"get_keystone_url","args":{},"id":7})");
  driver.handle_line(R"({"cmd":"notch_log","args":{"message":"hi"},"id":"b"})");
  driver.handle_line(R"({"cmd":"notch_log","id":{"n":1}})");
  driver.handle_line(R"({"cmd":"notch_collapse","window":"meeting"})");
  driver.handle_line("   ");
  EXPECT_EQ(lines(),
            "{\"id\":7,\"ok\":true,\"value\":\"http://service.test\"}\n"
            "{\"event\":\"voro://state\",\"payload\":\"hi\"}\n"
            "{\"id\":\"b\",\"ok\":true,\"value\":null}\n"
            "{\"id\":{\"n\":1},\"ok\":false,\"error\":\"invalid args `message` for command `notch_log`: command "
            "notch_log missing required key message\"}\n"
            "{\"event\":\"voro://notch-panel\",\"window\":\"meeting\",\"payload\":false}\n"
            "{\"id\":null,\"ok\":true,\"value\":null}\n");
}

TEST_F(IpcDriverTest, RefusesLinesThatAreNotRequests) {
  driver.handle_line("not json");
  driver.handle_line("[1,2]");
  driver.handle_line(R"({"id":3,"args":{}})");
  driver.handle_line(R"({"id":4,"cmd":"notch_log","window":1})");
  driver.handle_line(R"({"id":5,"cmd":"notch_log","bytes":[1,256]})");
  driver.handle_line(R"({"id":6,"cmd":"notch_log","bytes":[1,2]})");
  driver.handle_line(R"({"id":8,"cmd":"no_such_command"})");
  EXPECT_EQ(lines(),
            "{\"id\":null,\"ok\":false,\"error\":\"invalid request line: expected ident at line 1 column 2\"}\n"
            "{\"id\":null,\"ok\":false,\"error\":\"invalid request line: a request is a JSON object\"}\n"
            "{\"id\":3,\"ok\":false,\"error\":\"invalid request line: the request has no \\\"cmd\\\" text\"}\n"
            "{\"id\":4,\"ok\":false,\"error\":\"invalid request line: \\\"window\\\" must be a text\"}\n"
            "{\"id\":5,\"ok\":false,\"error\":\"invalid request line: \\\"bytes\\\" must be a list of byte values: "
            "invalid value: integer `256`, expected u8\"}\n"
            "{\"id\":6,\"ok\":false,\"error\":\"invalid args `message` for command `notch_log`: command notch_log "
            "expected a value for key message but the IPC call used a bytes payload\"}\n"
            "{\"id\":8,\"ok\":false,\"error\":\"Command no_such_command not found\"}\n");
}

TEST_F(IpcDriverTest, DeepArgumentsAreRefusedAndHugeOnesRead) {
  const std::string deep(200, '[');
  driver.handle_line(R"({"id":1,"cmd":"get_keystone_url","args":)" + deep + "}");
  const std::string huge(4 * 1024 * 1024, 'x');
  driver.handle_line(R"({"id":2,"cmd":"voro_ask","args":{"question":")" + huge + "\"}}");
  spawner.run();
  const std::string text = lines();
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "{\"id\":null,\"ok\":false,\"error\":\"invalid request line: recursion limit exceeded at line 1 column "
            "167\"}\n");
  EXPECT_EQ(text.size(), text.find('\n') + 1 + huge.size() + 30);  // the answer line around the text
}

TEST_F(IpcDriverTest, WaitsForAsynchronousAnswersBeforeEnding) {
  driver.handle_line(R"({"id":1,"cmd":"voro_ask","args":{"question":{"b":1,"a":2}}})");
  EXPECT_EQ(lines(), "");
  std::thread runner([this] { spawner.run(); });
  driver.wait_for_answers();
  runner.join();
  EXPECT_EQ(lines(), "{\"id\":1,\"ok\":true,\"value\":{\"a\":2,\"b\":1}}\n");
}

// A prompt or a window answers on the main thread: a wait line must not hold that thread while such an answer is
// outstanding, and the lines after the wait still come after the answers before it.
TEST(IpcDriverMainThread, AWaitLeavesTheMainThreadToTheAnswersItWaitsFor) {
  std::ostringstream out;
  LineWriter writer{out};
  platform::fake::FakeDesktopShell desktop;
  net::Runtime runtime;
  ipc::App app;
  ipc::RuntimeSpawner spawner(runtime);
  ipc::Dispatcher commands{app, spawner};
  commands.sync("get_keystone_url", [] { return std::string("http://service.test"); });
  commands.async("voro_ask", [&desktop]() -> std::string {
    auto answered = std::make_shared<std::promise<std::string>>();
    desktop.run_on_main([answered] { answered->set_value("from the main thread"); });
    auto answer = answered->get_future();
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return "the main thread was held";
    return answer.get();
  });
  IpcDriver driver{commands, writer};
  std::istringstream in("{\"id\":1,\"cmd\":\"voro_ask\"}\n{\"wait\":true}\n{\"id\":2,\"cmd\":\"get_keystone_url\"}\n");
  driver.run_on_main_thread(in, desktop);
  EXPECT_EQ(out.str(),
            "{\"id\":1,\"ok\":true,\"value\":\"from the main thread\"}\n"
            "{\"id\":2,\"ok\":true,\"value\":\"http://service.test\"}\n");
}

}  // namespace
}  // namespace voro::shell
