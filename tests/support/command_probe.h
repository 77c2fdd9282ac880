#pragma once
// A real dispatcher on a fresh application handle, for testing commands the way the web interface calls them.
// Answers are shown as text: the value's JSON, or "error: " and the error's JSON.
//
//   testing::CommandProbe probe;
//   register_calls_commands(probe.commands);
//   EXPECT_EQ(probe.call("get_call_state"), "error: \"state not managed ...\"");
//   EXPECT_EQ(probe.call("voro_ask", {{"question", "why"}}), "\"because\"");  // runs asynchronous tasks too

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ipc/dispatcher.h"
#include "platform/fake/recording_event_emitter.h"
#include "support/manual_spawner.h"

namespace voro::testing {

inline std::string answer_text(const ipc::Answer& answer) {
  return answer ? platform::web_json_text(answer.value()) : "error: " + platform::web_json_text(answer.error());
}

class CommandProbe {
 public:
  CommandProbe() { app.events = events; }

  // Dispatches without running asynchronous tasks: the slot fills when the answer comes.
  std::shared_ptr<std::optional<std::string>> send(std::string name, ipc::InvokeBody body = nlohmann::json::object(),
                                                   std::string window = "notch") {
    auto slot = std::make_shared<std::optional<std::string>>();
    handled = commands.dispatch(ipc::Invocation{std::move(name), std::move(body),
                                                ipc::CallingWindow{std::move(window)},
                                                [slot](ipc::Answer answer) {
                                                  EXPECT_FALSE(slot->has_value()) << "answered twice";
                                                  *slot = answer_text(answer);
                                                }});
    return slot;
  }

  // Dispatches, runs the tasks started, and answers the text ("unanswered" when nothing came).
  std::string call(std::string name, ipc::InvokeBody body = nlohmann::json::object(), std::string window = "notch") {
    auto slot = send(std::move(name), std::move(body), std::move(window));
    spawner.run();
    return slot->value_or("unanswered");
  }

  std::shared_ptr<platform::fake::RecordingEventEmitter> events =
      std::make_shared<platform::fake::RecordingEventEmitter>();
  ipc::App app;
  ManualSpawner spawner;
  ipc::Dispatcher commands{app, spawner};
  bool handled = false;
};

}  // namespace voro::testing
