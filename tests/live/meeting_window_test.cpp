// The meeting window's commands and close button over the fake desktop, with a live stream recorded by hand for
// the signed-in session.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/random.h"
#include "base/uuid.h"
#include "client/session_tokens.h"
#include "live/call_status_log.h"
#include "live/call_stream_commands.h"
#include "live/call_stream_state.h"
#include "live/meeting_window.h"
#include "platform/fake/fake_content_protection.h"
#include "platform/fake/fake_desktop_shell.h"
#include "session/account_boundary.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"
#include "webapp/generated_context.h"

namespace voro::live {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::contract_case;

constexpr std::string_view kCall = "c/1";
constexpr std::uint64_t kGeneration = 3;

Json target(std::uint64_t generation = kGeneration) { return {{"callId", kCall}, {"streamGeneration", generation}}; }

std::string error_of(const std::string& text) { return "error: " + Json(text).dump(); }

class MeetingWindowTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    client::remember_session_token(account_token(system_clock(), 3600s));
    app().context = built_context();
    app().desktop = desktop;
    app().states.emplace<MeetingState>();
    record_call_statuses(app());
    register_call_stream_states(app().states);
    install_call_stream_session_hooks(app());
    install_meeting_session_hook(app());
    register_meeting_commands(probe.commands, protection);
    record_stream(kGeneration);
  }

  static std::shared_ptr<const webapp::GeneratedContext> built_context() {
    static const auto context = webapp::build_context();
    return context;
  }
  ipc::App& app() { return probe.app; }
  CallStreamState& stream() { return *app().states.get<CallStreamState>(); }
  platform::fake::FakeDesktopWindows& windows() { return desktop->fake_windows; }

  // The stream the web interface started for the signed-in session.
  void record_stream(std::uint64_t generation) {
    const auto session = client::cached_call_stream_session_snapshot();
    ASSERT_TRUE(session);
    std::lock_guard lock(stream().mutex);
    stream().call_id = std::string(kCall);
    stream().auth_generation = session->generation;
    stream().stream_generation = generation;
    stream().scope = CallStreamScope{session->team_id, session->agent_id, *parse_uuid(new_uuid_v4())};
    stream().processing_enabled = true;
  }
  void end_stream() {
    std::lock_guard lock(stream().mutex);
    (void)idle_reset(stream());
  }
  bool processing() {
    std::lock_guard lock(stream().mutex);
    return stream().processing_enabled;
  }

  std::string call(const std::string& name, Json args = Json::object()) { return probe.call(name, std::move(args)); }
  // Opens the meeting of the contract's live case.
  std::string open() { return call("meeting_open", contract_case("commands/meeting_open.json", "opened")["args"]); }
  Json context() { return Json::parse(call("meeting_get_context")); }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& sent : probe.events->sent()) names.push_back(sent.event);
    return names;
  }
  // The payload of the event's last sending.
  Json last_payload(std::string_view event) const {
    const auto& sent = probe.events->sent();
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
      if (it->event == event) return Json::parse(it->payload);
    }
    return "not sent";
  }
  Json payload(std::string_view event) const {
    for (const auto& sent : probe.events->sent()) {
      if (sent.event == event) return Json::parse(sent.payload);
    }
    return "not sent";
  }
  static Json fixture_payload(const std::string& file, const std::string& name) {
    return contract_case("events/" + file, name)["payload"];
  }
  bool visible() { return windows().window(kMeetingWindow) && windows().window(kMeetingWindow)->visible; }

  testing::CommandProbe probe;
  std::shared_ptr<platform::fake::FakeDesktopShell> desktop = std::make_shared<platform::fake::FakeDesktopShell>();
  platform::fake::FakeContentProtection protection;
};

TEST_F(MeetingWindowTest, OpenBuildsTheWindowOnceShowsItAndPublishesTheContext) {
  EXPECT_EQ(context(), contract_case("commands/meeting_get_context.json", "empty")["result"]);
  EXPECT_FALSE(windows().exists(kMeetingWindow));

  EXPECT_EQ(open(), "null");
  const auto* window = windows().window(kMeetingWindow);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->declaration.title, "Voro Meeting");
  EXPECT_EQ(window->size, (platform::PhysicalSize{440, 760}));
  EXPECT_TRUE(window->visible && window->focused && !window->minimized);
  EXPECT_TRUE(protection.is_protected("meeting"));
  EXPECT_EQ(context(), contract_case("commands/meeting_get_context.json", "live")["result"]);
  EXPECT_EQ(payload(kMeetingContextEvent), fixture_payload("meeting-context.json", "live"));

  // A second open shows the same window and replaces the context; the guest's audio stays as reported for the
  // stream, not as the opening page's copy has it.
  (void)windows().minimize(kMeetingWindow);
  auto args = contract_case("commands/meeting_open.json", "opened")["args"];
  args["customerCaptureUnavailable"] = true;
  args["title"] = nullptr;
  EXPECT_EQ(call("meeting_open", args), "null");
  EXPECT_FALSE(windows().window(kMeetingWindow)->minimized);
  EXPECT_EQ(std::count(windows().calls.begin(), windows().calls.end(), "on_close_requested meeting"), 1);
  const Json reopened = context();
  EXPECT_EQ(reopened["title"], nullptr);
  EXPECT_EQ(reopened["customer_capture_unavailable"], false);
  EXPECT_EQ(reopened["customer_capture_degraded"], false);
}

// The meeting window is built on its first open, long after the call began: its page reads the context the open
// stored, which must hold what was reported of the guest's audio before, whenever and in whatever order it came.
TEST_F(MeetingWindowTest, AWindowOpenedLateReadsTheGuestAudioAsReported) {
  const Json open_args = contract_case("commands/meeting_open.json", "opened")["args"];
  const Json failed = contract_case("commands/meeting_get_context.json", "after_guest_capture_failure")["result"];
  const Json live = contract_case("commands/meeting_get_context.json", "live")["result"];
  Json back = failed;
  back["customer_capture_unavailable"] = false;  // guest audio came back: the gap stays on record
  const auto with_flag = [&](bool unavailable) {
    Json args = open_args;
    args["customerCaptureUnavailable"] = unavailable;
    return args;
  };
  const auto set = [&](bool unavailable) {
    Json args = target();
    args["unavailable"] = unavailable;
    return std::pair<std::string, Json>{"meeting_set_customer_capture_unavailable", args};
  };
  const std::pair<std::string, Json> report{"meeting_report_customer_capture_unavailable", target()};
  const auto prepare = [&](bool unavailable) { return std::pair<std::string, Json>{"meeting_prepare", with_flag(unavailable)}; };
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, Json>> before;  // what the notch page sent before the window was opened
    bool open_flag;                                   // the opening card's copy of the flag
    Json expected;
  };
  const std::vector<Row> rows = {
      {"a failure reported after the prepare, opened from a copy made before it", {prepare(false), report}, false,
       failed},
      {"a failure heard after the prepare", {prepare(false), set(true)}, false, failed},
      {"a failure heard before the prepare stored the meeting", {set(true), prepare(false)}, false, failed},
      {"a failure reported before the prepare stored the meeting", {report, prepare(false)}, false, failed},
      {"a failure known at the prepare", {prepare(true)}, false, failed},
      {"guest audio back before the window opened", {prepare(false), set(true), set(false)}, true, back},
      {"nothing reported", {prepare(false)}, false, live},
      {"nothing sent before the open", {}, true, failed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    (void)call("meeting_close", target());
    (void)windows().close(kMeetingWindow);
    for (const auto& [command, args] : row.before) ASSERT_EQ(call(command, args), "null") << command;
    ASSERT_EQ(call("meeting_open", with_flag(row.open_flag)), "null");
    EXPECT_EQ(context(), row.expected);
    EXPECT_EQ(last_payload(kMeetingContextEvent), row.expected) << "the page already loaded hears the same";
  }

  // A report for the stream before does not reach the next one.
  ASSERT_EQ(call("meeting_report_customer_capture_unavailable", target()), "null");
  record_stream(kGeneration + 1);
  Json next = with_flag(false);
  next["streamGeneration"] = kGeneration + 1;
  ASSERT_EQ(call("meeting_open", next), "null");
  EXPECT_EQ(context()["customer_capture_unavailable"], false);
  EXPECT_EQ(context()["customer_capture_degraded"], false);
}

TEST_F(MeetingWindowTest, RefusalsChangeNothing) {
  struct Row {
    const char* command;
    Json args;
    std::string error;
  };
  Json open_stale = contract_case("commands/meeting_open.json", "opened")["args"];
  open_stale["streamGeneration"] = 2;
  Json unavailable_text = target();
  unavailable_text["unavailable"] = "true";
  Json negative = target();
  negative["streamGeneration"] = -1;
  Json set_stale = target(2);
  set_stale["unavailable"] = true;
  const std::vector<Row> rows = {
      {"meeting_open", open_stale, "call stream scope changed"},
      {"meeting_prepare", open_stale, "call stream scope changed"},
      {"meeting_close", target(2), "meeting context changed"},
      {"meeting_request_end", target(2), "meeting context changed"},
      {"meeting_return_to_notch", target(2), "meeting context changed"},
      {"meeting_request_customer_capture_retry", target(2), "meeting context changed"},
      {"meeting_request_customer_capture_settings", target(2), "meeting context changed"},
      {"notch_live_call_request_end", target(2), "call stream scope changed"},
      {"meeting_report_customer_capture_unavailable", target(2), "call stream scope changed"},
      {"meeting_set_customer_capture_unavailable", set_stale, "call stream scope changed"},
  };
  ASSERT_EQ(open(), "null");
  const Json before = context();
  const std::size_t events = probe.events->sent().size();
  for (const auto& row : rows) {
    EXPECT_EQ(call(row.command, row.args), error_of(row.error)) << row.command;
  }
  // The dispatcher refuses mistyped arguments before any check.
  EXPECT_NE(call("meeting_set_customer_capture_unavailable", unavailable_text).find("error: "), std::string::npos);
  EXPECT_NE(call("meeting_close", negative).find("error: "), std::string::npos);
  EXPECT_EQ(context(), before);
  EXPECT_EQ(probe.events->sent().size(), events);
  EXPECT_TRUE(visible());
  EXPECT_TRUE(processing());

  // Closed twice: the second finds no meeting, as do the window's own requests.
  EXPECT_EQ(call("meeting_close", target()), "null");
  for (const char* command : {"meeting_close", "meeting_request_end", "meeting_return_to_notch",
                              "meeting_request_customer_capture_retry"}) {
    EXPECT_EQ(call(command, target()), error_of("meeting is already closed")) << command;
  }
}

TEST_F(MeetingWindowTest, TheWindowsRequestsReachThePagesForTheCurrentMeeting) {
  ASSERT_EQ(call("meeting_prepare", contract_case("commands/meeting_open.json", "opened")["args"]), "null");
  EXPECT_FALSE(windows().exists(kMeetingWindow));  // prepared, not shown
  EXPECT_EQ(payload(kMeetingContextEvent), fixture_payload("meeting-context.json", "live"));

  EXPECT_EQ(call("meeting_request_customer_capture_retry", target()), "null");
  EXPECT_EQ(call("meeting_request_customer_capture_settings", target()), "null");
  EXPECT_EQ(payload(kMeetingCaptureRetryEvent),
            fixture_payload("meeting-customer-capture-retry-requested.json", "live"));
  EXPECT_EQ(payload(kMeetingCaptureSettingsEvent),
            fixture_payload("meeting-customer-capture-settings-requested.json", "live"));

  // Unavailable, then available again: degraded stays.
  Json set = target();
  set["unavailable"] = true;
  EXPECT_EQ(call("meeting_set_customer_capture_unavailable", set), "null");
  set["unavailable"] = false;
  EXPECT_EQ(call("meeting_set_customer_capture_unavailable", set), "null");
  EXPECT_EQ(context()["customer_capture_unavailable"], false);
  EXPECT_EQ(context()["customer_capture_degraded"], true);

  EXPECT_EQ(call("meeting_report_customer_capture_unavailable", target()), "null");
  EXPECT_EQ(context()["customer_capture_unavailable"], true);
  EXPECT_EQ(payload(kCallAudioStatusEvent), fixture_payload("call-audio-status.json", "guest_capture_unavailable"));

  ASSERT_EQ(open(), "null");
  EXPECT_EQ(call("meeting_return_to_notch", target()), "null");
  EXPECT_FALSE(visible());
  EXPECT_EQ(payload(kMeetingReturnedToNotchEvent), fixture_payload("meeting-returned-to-notch.json", "live"));
  EXPECT_EQ(context()["call_id"], kCall);  // the call goes on in the notch
}

TEST_F(MeetingWindowTest, EndingFromTheWindowFreezesTheCaptureClosesTheMeetingThenAsksForTheEnd) {
  ASSERT_EQ(open(), "null");
  const std::size_t before = probe.events->sent().size();
  EXPECT_EQ(call("meeting_request_end", target()), "null");
  const auto names = event_names();
  EXPECT_EQ(std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(before), names.end()),
            (std::vector<std::string>{std::string(kMeetingClosedEvent), std::string(kMeetingEndRequestedEvent)}));
  EXPECT_EQ(payload(kMeetingClosedEvent), fixture_payload("meeting-closed.json", "closed"));
  EXPECT_EQ(payload(kMeetingEndRequestedEvent), fixture_payload("meeting-end-requested.json", "live"));
  EXPECT_EQ(context(), contract_case("commands/meeting_get_context.json", "empty")["result"]);
  EXPECT_FALSE(visible());
  EXPECT_FALSE(processing());
  EXPECT_EQ(live_call_stream_status(stream()).call_id, std::string(kCall));  // still connected

  // When the capture cannot be frozen (the stream is gone), nothing is emitted and the meeting stays.
  record_stream(kGeneration);
  ASSERT_EQ(open(), "null");
  end_stream();
  const std::size_t sent = probe.events->sent().size();
  EXPECT_EQ(call("meeting_request_end", target()), error_of("call stream scope changed"));
  EXPECT_EQ(probe.events->sent().size(), sent);
  EXPECT_EQ(context()["call_id"], kCall);
}

TEST_F(MeetingWindowTest, NotchEndRequestNeedsNoMeetingWindow) {
  EXPECT_EQ(call("notch_live_call_request_end", target()), "null");
  EXPECT_EQ(event_names(), std::vector<std::string>{std::string(kMeetingEndRequestedEvent)});
  EXPECT_FALSE(processing());
  EXPECT_FALSE(windows().exists(kMeetingWindow));
}

TEST_F(MeetingWindowTest, TheCloseButtonHidesAndAsksForTheEndButKeepsTheMeeting) {
  ASSERT_EQ(open(), "null");
  const std::size_t before = probe.events->sent().size();
  windows().request_close(kMeetingWindow);
  ASSERT_TRUE(windows().exists(kMeetingWindow));
  EXPECT_FALSE(visible());
  EXPECT_FALSE(processing());
  EXPECT_EQ(probe.events->sent().size(), before + 1);
  EXPECT_EQ(payload(kMeetingEndRequestedEvent), fixture_payload("meeting-end-requested.json", "live"));
  EXPECT_EQ(context()["call_id"], kCall);

  // Without a meeting the button only hides the window.
  EXPECT_EQ(call("meeting_close", target()), "null");
  ASSERT_TRUE(windows().show(kMeetingWindow));
  const std::size_t closed = probe.events->sent().size();
  windows().request_close(kMeetingWindow);
  EXPECT_TRUE(windows().exists(kMeetingWindow));
  EXPECT_FALSE(visible());
  EXPECT_EQ(probe.events->sent().size(), closed);
}

TEST_F(MeetingWindowTest, AnAdmissionLapsingRightAfterTheVisibleEffectUndoesTheMeeting) {
  // The stream ends while the window is being shown.
  windows().after_call = [this](const std::string& call) {
    if (call == "show meeting") end_stream();
  };
  EXPECT_EQ(open(), error_of("call stream scope changed"));
  EXPECT_EQ(context(), contract_case("commands/meeting_get_context.json", "empty")["result"]);
  EXPECT_FALSE(visible());
  EXPECT_EQ(event_names().back(), kMeetingClosedEvent);

  // The stream ends while the window is hidden for the notch: this meeting's context goes, no event is sent.
  windows().after_call = nullptr;
  record_stream(kGeneration);
  ASSERT_EQ(open(), "null");
  windows().after_call = [this](const std::string& call) {
    if (call == "hide meeting") end_stream();
  };
  const std::size_t before = probe.events->sent().size();
  EXPECT_EQ(call("meeting_return_to_notch", target()), error_of("call stream scope changed"));
  EXPECT_EQ(context(), contract_case("commands/meeting_get_context.json", "empty")["result"]);
  EXPECT_EQ(probe.events->sent().size(), before);
}

// The meeting window is built on its first open, mid-call: its page reads what the call went through before it
// loaded (the captures' health, the service's statuses, the guest-audio report, the working notes' status), as the
// notch heard it, in order, of the meeting's own stream only.
TEST_F(MeetingWindowTest, AWindowOpenedLateReadsWhatItsCallWentThrough) {
  const Json failed = contract_case("commands/meeting_get_call_status.json", "after_capture_failure")["result"];
  const Json nothing = contract_case("commands/meeting_get_call_status.json", "nothing_heard")["result"];
  const auto status = [](const std::string& name) { return fixture_payload("call-audio-status.json", name); };
  const auto notes = [](const std::string& name) { return fixture_payload("live-note-status.json", name); };
  const auto of_stream = [](Json payload, std::uint64_t generation) {
    payload["stream_generation"] = generation;
    return payload;
  };
  using Sent = std::pair<std::string_view, Json>;
  const std::vector<Sent> failure = {
      {kCallAudioStatusEvent, status("rep_first_pcm")},
      {kLiveNoteStatusEvent, notes("extracting")},
      {kCallAudioStatusEvent, status("guest_capture_gap")},
      {kCallAudioStatusEvent, status("stream_transcription_warning")},
      {kLiveNoteStatusEvent, notes("unavailable")},
  };
  std::vector<Sent> among_others = failure;
  among_others.insert(among_others.begin() + 1, {kCallAudioStatusEvent, of_stream(status("guest_first_pcm"), 2)});
  among_others.insert(among_others.begin() + 3, {kLiveNoteStatusEvent, notes("updated")});
  among_others.push_back({kLiveNoteStatusEvent, of_stream(notes("extracting"), 2)});
  among_others.push_back({kTranscriptSegmentEvent, fixture_payload("transcript-segment.json", "two_speakers")});
  struct Row {
    const char* name;
    std::vector<Sent> before;  // what the program sent before the window was first opened
    Json expected;
  };
  const std::vector<Row> rows = {
      {"nothing", {}, nothing},
      {"the sound server stopped: a capture lost, the working notes unavailable", failure, failed},
      {"the same among other streams' statuses and other events", among_others, failed},
  };
  CallStatusLog& statuses = *app().states.get<CallStatusLog>();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    statuses.clear();
    (void)call("meeting_close", target());
    (void)windows().close(kMeetingWindow);
    EXPECT_EQ(Json::parse(call("meeting_get_call_status")),
              contract_case("commands/meeting_get_call_status.json", "no_meeting")["result"]);
    for (const auto& [event, payload] : row.before) ASSERT_TRUE(app().events->emit(event, payload));
    ASSERT_EQ(open(), "null");
    EXPECT_EQ(Json::parse(call("meeting_get_call_status")), row.expected);
  }

  // The notch page's guest-audio report is heard too.
  ASSERT_EQ(call("meeting_report_customer_capture_unavailable", target()), "null");
  EXPECT_EQ(Json::parse(call("meeting_get_call_status"))["audio_statuses"].back()["health_event"], "capture_unavailable");

  // A long call keeps its last statuses.
  for (int i = 0; i < 40; ++i) {
    Json active = status("guest_first_pcm");
    active["message"] = std::to_string(i);
    ASSERT_TRUE(app().events->emit(kCallAudioStatusEvent, active));
  }
  const Json kept = Json::parse(call("meeting_get_call_status"))["audio_statuses"];
  ASSERT_EQ(kept.size(), kKeptAudioStatuses);
  EXPECT_EQ(kept.front()["message"], "8");
  EXPECT_EQ(kept.back()["message"], "39");

  // Another account does not read what was heard of this one's calls.
  ASSERT_TRUE(client::prepare_account_boundary(app()));
  EXPECT_EQ(statuses.of_stream(std::string(kCall), kGeneration), nothing);
}

TEST_F(MeetingWindowTest, AnAccountBoundaryClosesTheMeeting) {
  ASSERT_EQ(open(), "null");
  EXPECT_TRUE(client::prepare_account_boundary(app()));
  EXPECT_EQ(context(), contract_case("commands/meeting_get_context.json", "empty")["result"]);
  EXPECT_FALSE(visible());
  EXPECT_EQ(payload(kMeetingClosedEvent), nullptr);
  EXPECT_FALSE(live_call_stream_status(stream()).active);
}

TEST_F(MeetingWindowTest, AMissingDeclarationFailsWithTheShellsText) {
  auto context_without = std::make_shared<webapp::GeneratedContext>(*built_context());
  context_without->windows = {};
  app().context = context_without;
  EXPECT_EQ(open(), error_of("window not found: meeting"));
  EXPECT_EQ(context(), contract_case("commands/meeting_get_context.json", "empty")["result"]);
}

}  // namespace
}  // namespace voro::live
