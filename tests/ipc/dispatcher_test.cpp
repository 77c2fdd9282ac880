#include "ipc/dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/json/record.h"
#include "support/command_probe.h"

namespace voro::ipc {
namespace {

namespace json = protocol::json;

struct TestContact {
  std::string id;
  std::string first_name;
  std::optional<std::string> last_name;
};

const json::RecordDesc& describe(json::Tag<TestContact>) {
  static const json::RecordDesc desc = json::record<TestContact>("TestContact", {
      json::required<&TestContact::id>("id"),
      json::required<&TestContact::first_name>("first_name"),
      json::optional<&TestContact::last_name>("last_name"),
  });
  return desc;
}

struct StreamSlot {
  std::atomic<int> stops{0};
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    // Real command names with handlers that show what they received.
    commands.sync(
        "notch_resize",
        [](std::uint8_t tier, std::uint32_t height, std::optional<std::uint32_t> width) {
          return nlohmann::json{{"tier", tier}, {"height", height}, {"width", width ? nlohmann::json(*width) : nullptr}};
        },
        arg<std::uint8_t>("tier"), arg<std::uint32_t>("height"), optional_arg<std::uint32_t>("width"));
    commands.sync(
        "live_call_stream_stop",
        [](const std::string& call_id, std::uint64_t generation, StreamSlot& slot) {
          ++slot.stops;
          return call_id + "/" + std::to_string(generation);
        },
        arg<std::string>("call_id"), arg<std::uint64_t>("stream_generation"), state<StreamSlot>("state"));
    commands.sync(
        "voro_dictation_stream_cancel",
        [](const std::optional<std::string>& session_id, StreamSlot&) -> Result<void, std::string> {
          if (session_id) return err(std::string("invalid dictation session"));
          return {};
        },
        optional_arg<std::string>("session_id"), state<StreamSlot>("state"));
    commands.sync(
        "meeting_open", [](std::optional<std::string> call_id, std::optional<std::int64_t> started) {
          return nlohmann::json{{"callId", call_id ? nlohmann::json(*call_id) : nullptr},
                                {"startedAtMs", started ? nlohmann::json(*started) : nullptr}};
        },
        optional_arg<std::string>("call_id"), optional_arg<std::int64_t>("started_at_ms"));
    commands.sync("crm_set_active_contact", [](TestContact contact) { return contact; },
                  arg<TestContact>("contact"));
    commands.sync("notch_collapse", [](const CallingWindow& window) { return window.label; }, calling_window());
    commands.sync("notch_toggle", []() -> int { throw std::runtime_error("window gone"); });
    commands.async(
        "voro_ask",
        [](std::string question) -> Task<Result<std::string, std::string>> {
          if (question.empty()) co_return err(std::string("empty question"));
          co_return "answer to " + question;
        },
        arg<std::string>("question"));
    commands.async("product_event", [](StreamSlot& slot) { ++slot.stops; }, state<StreamSlot>("state"));
    commands.async_no_args("team_list_members", [](App& handle) { return handle.states.get<StreamSlot>() != nullptr; },
                           app_handle());
  }

  std::optional<std::string> call(std::string name, InvokeBody body = nlohmann::json::object(),
                                  std::string window = "notch") {
    last = probe.send(std::move(name), std::move(body), std::move(window));
    handled = probe.handled;
    return *last;
  }

  testing::CommandProbe probe;
  App& app = probe.app;
  testing::ManualSpawner& spawner = probe.spawner;
  Dispatcher& commands = probe.commands;
  bool handled = false;
  std::shared_ptr<std::optional<std::string>> last;
};

TEST_F(DispatcherTest, AnswersEachCaseWithItsValueOrRefusal) {
  app.states.emplace<StreamSlot>();
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
  };
  const Case cases[] = {
      {"notch_resize", R"({"tier":2,"height":300})", R"({"height":300,"tier":2,"width":null})"},
      {"notch_resize", R"({"tier":2,"height":300,"width":null,"extra":[1]})", R"({"height":300,"tier":2,"width":null})"},
      {"notch_resize", R"({"tier":2,"height":300,"width":640})", R"({"height":300,"tier":2,"width":640})"},
      {"notch_resize", R"({"height":300})",
       R"(error: "invalid args `tier` for command `notch_resize`: command notch_resize missing required key tier")"},
      {"notch_resize", R"({"tier":256,"height":1})",
       R"(error: "invalid args `tier` for command `notch_resize`: invalid value: integer `256`, expected u8")"},
      {"notch_resize", R"({"tier":-1,"height":1})",
       R"(error: "invalid args `tier` for command `notch_resize`: invalid value: integer `-1`, expected u8")"},
      {"notch_resize", R"({"tier":"small","height":1})",
       R"(error: "invalid args `tier` for command `notch_resize`: invalid type: string \"small\", expected u8")"},
      {"notch_resize", R"({"tier":1,"height":1.5})",
       R"(error: "invalid args `height` for command `notch_resize`: invalid type: floating point `1.5`, expected u32")"},
      {"notch_resize", R"({"tier":null,"height":1})",
       R"(error: "invalid args `tier` for command `notch_resize`: invalid type: null, expected u8")"},
      {"notch_resize", R"([2,300])",
       R"(error: "invalid args `tier` for command `notch_resize`: command notch_resize missing required key tier")"},
      {"live_call_stream_stop", R"({"callId":"c1","streamGeneration":18446744073709551615})",
       R"("c1/18446744073709551615")"},
      {"live_call_stream_stop", R"({"call_id":"c1","streamGeneration":1})",
       "error: \"invalid args `callId` for command `live_call_stream_stop`: command live_call_stream_stop missing "
       "required key callId\""},
      {"live_call_stream_stop", R"({"callId":"c1","streamGeneration":-1})",
       "error: \"invalid args `streamGeneration` for command `live_call_stream_stop`: invalid value: integer `-1`, "
       "expected u64\""},
      {"live_call_stream_stop", R"({"callId":"c1","streamGeneration":1e30})",
       "error: \"invalid args `streamGeneration` for command `live_call_stream_stop`: invalid type: floating point "
       "`1e30`, expected u64\""},
      {"meeting_open", R"({"call_id":"c1","startedAtMs":-5})", R"({"callId":null,"startedAtMs":-5})"},
      {"meeting_open", R"({"startedAtMs":2.5})",
       "error: \"invalid args `startedAtMs` for command `meeting_open`: invalid type: floating point `2.5`, expected "
       "i64\""},
      {"voro_dictation_stream_cancel", "{}", "null"},
      {"voro_dictation_stream_cancel", R"({"sessionId":"abc"})", R"(error: "invalid dictation session")"},
      {"crm_set_active_contact", R"({"contact":{"first_name":"Ada","id":"7","x":1}})",
       R"({"id":"7","first_name":"Ada"})"},
      {"crm_set_active_contact", R"({"contact":["7","Ada",null]})", R"({"id":"7","first_name":"Ada"})"},
      {"crm_set_active_contact", R"({"contact":{"first_name":"Ada"}})",
       R"(error: "invalid args `contact` for command `crm_set_active_contact`: missing field `id`")"},
      {"notch_toggle", "{}", R"(error: "command notch_toggle failed: window gone")"},
      {"notch_focus", "{}", R"(error: "Command notch_focus not found")"},
      {"Notch_resize", "{}", R"(error: "Command Notch_resize not found")"},
      {" notch_resize", "{}", R"(error: "Command  notch_resize not found")"},
      {"get_keystone_url", "{}", R"(error: "Command get_keystone_url not found")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    EXPECT_EQ(call(c.command, nlohmann::json::parse(c.args)), c.answer);
  }
}

TEST_F(DispatcherTest, ReadsParametersInOrderAndStopsAtTheFirstFailure) {
  // The state is read last: a bad argument is reported even though the state is missing too.
  EXPECT_EQ(call("live_call_stream_stop", nlohmann::json{{"streamGeneration", 1}}),
            "error: \"invalid args `callId` for command `live_call_stream_stop`: command live_call_stream_stop "
            "missing required key callId\"");
  EXPECT_EQ(call("live_call_stream_stop", nlohmann::json{{"callId", "c"}, {"streamGeneration", 1}}),
            "error: \"state not managed for field `state` on command `live_call_stream_stop`. The state must be "
            "registered with the application before this command is used.\"");
  app.states.emplace<StreamSlot>();
  EXPECT_EQ(call("live_call_stream_stop", nlohmann::json{{"callId", "c"}, {"streamGeneration", 1}}), "\"c/1\"");
  EXPECT_EQ(app.states.get<StreamSlot>()->stops, 1);
}

TEST_F(DispatcherTest, BytesPayloadIsRefusedOnlyWhereAnArgumentIsRead) {
  EXPECT_EQ(call("notch_resize", Bytes{1, 2, 3}),
            "error: \"invalid args `tier` for command `notch_resize`: command notch_resize expected a value for key "
            "tier but the IPC call used a bytes payload\"");
  EXPECT_EQ(call("notch_collapse", Bytes{1}, "meeting"), "\"meeting\"");
}

TEST_F(DispatcherTest, AsynchronousCommandsAnswerFromTheirTask) {
  EXPECT_EQ(call("voro_ask", nlohmann::json{{"question", "why"}}), std::nullopt);
  EXPECT_TRUE(handled);
  // Even the argument refusal arrives from the task.
  auto first = last;
  EXPECT_EQ(call("voro_ask", nlohmann::json{{"question", 3}}), std::nullopt);
  auto second = last;
  EXPECT_EQ(call("voro_ask", nlohmann::json{{"question", ""}}), std::nullopt);
  auto third = last;
  spawner.run();
  EXPECT_EQ(*first, "\"answer to why\"");
  EXPECT_EQ(*second,
            "error: \"invalid args `question` for command `voro_ask`: invalid type: integer `3`, expected a string\"");
  EXPECT_EQ(*third, "error: \"empty question\"");
}

TEST_F(DispatcherTest, AsynchronousStateIsLookedUpInsideTheTask) {
  call("product_event");
  auto early = last;
  app.states.emplace<StreamSlot>();  // registered after dispatch, before the task runs
  spawner.run();
  EXPECT_EQ(*early, "null");
  EXPECT_EQ(app.states.get<StreamSlot>()->stops, 1);
}

TEST_F(DispatcherTest, CommandsWithoutArgumentsIgnoreWhatIsSent) {
  call("team_list_members", nlohmann::json{{"status", 5}, {"x", nullptr}});
  auto with_keys = last;
  call("team_list_members", Bytes{9});
  auto with_bytes = last;
  spawner.run();
  EXPECT_EQ(*with_keys, "false");
  EXPECT_EQ(*with_bytes, "false");
}

TEST_F(DispatcherTest, ReadingArgumentsNamesWhatNoParameterReads) {
  struct Case {
    std::string command;
    nlohmann::json args;
    std::vector<std::string> unread;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {"notch_resize", {{"tier", 1}, {"height", 2}}, {}, std::nullopt},
      // A key in another case than the parameter's is never looked up.
      {"notch_resize",
       {{"tier", 1}, {"height", 2}, {"Width", 3}},
       {"Width"},
       std::nullopt},
      // Keys inside a record argument that no field reads; the state it needs is not registered here.
      {"live_call_stream_stop", {{"callId", "c"}, {"streamGeneration", 1}, {"stream_generation", 1}},
       {"stream_generation"}, std::nullopt},
      {"crm_set_active_contact",
       {{"contact", {{"id", "1"}, {"first_name", "Ada"}, {"lastName", "L"}}}},
       {"contact.lastName"},
       std::nullopt},
      {"notch_resize", {{"tier", 1}}, {},
       "invalid args `height` for command `notch_resize`: command notch_resize missing required key height"},
      {"team_list_members", {{"status", 5}}, {"status"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const auto reading = commands.read_arguments(c.command, c.args);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->unread, c.unread);
    EXPECT_EQ(reading->refusal, c.refusal);
  }
  EXPECT_EQ(commands.read_arguments("notch_focus", nlohmann::json::object()).error(), "Command notch_focus not found");
  EXPECT_EQ(app.states.get<StreamSlot>(), nullptr);
}

TEST_F(DispatcherTest, UnknownNamesAreDeclinedAndAnsweredAtOnce) {
  EXPECT_EQ(call("notch_focus"), R"(error: "Command notch_focus not found")");
  EXPECT_FALSE(handled);
  EXPECT_EQ(call("notch_collapse"), "\"notch\"");
  EXPECT_TRUE(handled);
}

TEST(DispatcherRegistration, RefusesNamesAndKindsOutsideTheTable) {
  App app;
  testing::ManualSpawner spawner;
  Dispatcher commands(app, spawner);
  const auto message = [](auto&& registration) {
    try {
      registration();
    } catch (const std::logic_error& failure) {
      return std::string(failure.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(message([&] { commands.sync("notch_focus", [] {}); }), "command `notch_focus` is not in the command table");
  EXPECT_EQ(message([&] { commands.sync("voro_ask", [] {}); }),
            "command `voro_ask` is registered as synchronous but the command table lists it as asynchronous");
  EXPECT_EQ(message([&] { commands.async("team_list_members", [] {}); }),
            "command `team_list_members` is registered as asynchronous but the command table lists it as "
            "asynchronous without arguments");
  EXPECT_EQ(message([&] { commands.sync("notch_toggle", [] {}); }), "accepted");
  EXPECT_EQ(message([&] { commands.sync("notch_toggle", [] {}); }), "command `notch_toggle` is registered twice");
}

TEST(CamelCaseKey, FollowsTheParameterName) {
  EXPECT_EQ(camel_case_key("call_id"), "callId");
  EXPECT_EQ(camel_case_key("tz_offset_minutes"), "tzOffsetMinutes");
  EXPECT_EQ(camel_case_key("callId"), "callId");
  EXPECT_EQ(camel_case_key("state"), "state");
}

}  // namespace
}  // namespace voro::ipc
