#include "ask/draft_reply_command.h"

#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions/typing.h"
#include "ask/ask_commands.h"
#include "client/session_tokens.h"
#include "context/engine_fixture.h"
#include "dictation/focus.h"
#include "platform/fake/fake_desktop_actions.h"
#include "platform/fake/fake_focused_element.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_permissions.h"
#include "platform/fake/fake_screen_capture.h"
#include "platform/fake/fake_window_list.h"
#include "platform/fake/fake_workspace.h"
#include "platform/fake/recording_event_emitter.h"
#include "protocol/json/record.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"
#include "support/temp_dir.h"

namespace voro::ask {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kLoading = R"({"body":"","loading":true,"delivery":"notch"})";
const std::string kMailText = "From: dana@example.com — Could you send the renewal quote before Friday?";

// A text field of the mail application, where a reply may be pasted.
platform::FocusFields mail_reply_field(std::string value = "") {
  return platform::FocusFields{.bundle_id = "org.gnome.Evolution", .app_name = "Mail", .window_title = "Renewal",
                               .role = "AXTextArea", .identifier = "reply-body", .value = std::move(value),
                               .value_settable = true};
}

// The desktop a draft sees, with its own capture store: the table below starts each case on a fresh one.
struct DraftDesk {
  explicit DraftDesk(Clock& clock)
      : input(std::make_shared<actions::InputPorts>(actions::InputPorts{pasteboard, keys, clock})) {
    engine = context::ContextEngine::open(dir.path() / "context.db", desktop.setup()).value();
    app.events = events;
    app.states.manage<platform::WindowList>(windows);
    app.states.manage<platform::ScreenCapture>(screen);
    app.states.manage(focus);
    app.states.manage(input);
    screen->show(platform::fake::solid_image(640, 400, 90, 120, 200));
    permissions.accessibility = true;
    permissions.screen = true;
  }

  // Mail in front, and a capture of it stored when asked.
  void show_mail(bool captured) {
    const platform::ForegroundApp mail{"org.gnome.Evolution", "Mail", "Renewal — Dana"};
    windows->show(mail);
    if (!captured) return;
    desktop.a11y->set_text(kMailText);
    ASSERT_TRUE(engine->capture_now(mail).value());
  }
  std::vector<std::string> draft_events() const {
    std::vector<std::string> payloads;
    for (const auto& sent : events->sent()) {
      if (sent.event == kDraftReplyEvent) payloads.push_back(sent.payload);
    }
    return payloads;
  }

  voro::testing::TempDir dir;
  context::testing::FakeDesktop desktop;
  std::shared_ptr<context::ContextEngine> engine;
  ipc::App app;
  VisionCaptureHandle vision;
  std::shared_ptr<platform::fake::RecordingEventEmitter> events =
      std::make_shared<platform::fake::RecordingEventEmitter>();
  std::shared_ptr<platform::fake::FakeWindowList> windows = std::make_shared<platform::fake::FakeWindowList>();
  std::shared_ptr<platform::fake::FakeScreenCapture> screen = std::make_shared<platform::fake::FakeScreenCapture>();
  platform::fake::FakeWorkspace workspace;
  platform::fake::FakeFocusedElement focused;
  std::shared_ptr<dictation::FocusProbe> focus =
      std::make_shared<dictation::FocusProbe>(workspace, focused, [] { return false; });
  platform::fake::FakePasteboard pasteboard;
  platform::fake::FakeKeyStrokes keys;
  std::shared_ptr<actions::InputPorts> input;
  platform::fake::FakePermissions permissions;
};

class DraftReplyServiceTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    client::SessionServiceTest::SetUp();
    client::remember_session_token(account_token(clock, 3600s));
    gateway.emplace(runtime, client::VoroClient::new_ephemeral(runtime));
  }

  static json answer() {
    return {{"body", "  Thanks Dana — the quote follows today.\n"},
            {"delivery", "inline"},
            {"sources", json::array({{{"label", "Renewal thread"}, {"kind", "email"}}})}};
  }
  Result<DraftReplyEvent, std::string> draft(DraftReplyArgs args) {
    return runtime.block_on([&] {
      return run_draft_reply(desk->app, {runtime, desk->permissions}, *gateway, desk->engine, desk->vision,
                             std::move(args));
    });
  }
  std::vector<json> sent_requests() const {
    std::vector<json> bodies;
    for (const auto& request : service.requests_to("POST", "/v1/draft-reply")) bodies.push_back(json::parse(request.body));
    return bodies;
  }

  ManualClock clock{std::chrono::system_clock::now()};
  net::Runtime runtime{{.clock = &clock}};
  std::optional<GatewayHandle> gateway;
  std::unique_ptr<DraftDesk> desk = std::make_unique<DraftDesk>(clock);
};

TEST_F(DraftReplyServiceTest, TheRequestFollowsTheArgumentsTheProbeAndTheScreen) {
  const std::string synthetic_defaults =
      R"({"app_name":"Mail","window_title":"Email thread — Contact","a11y_text":"From: \nSubject: Email thread"})";
  struct Case {
    const char* name;
    DraftReplyArgs args;
    bool captured;          // a capture of Mail is stored
    bool front;             // Mail is in front
    std::string field;      // the focused field's text
    std::vector<std::string> keys;
    std::optional<std::string> partial_draft;
    std::optional<std::string> thread;  // the exact thread context; none: the stored capture
    std::string delivery;
  };
  const Case cases[] = {
      {"forced, Mail in front", {.force_notch = true}, true, true, "Hi",
       {"thread_context", "context_history", "vision", "surface_hint"}, std::nullopt, std::nullopt, "notch"},
      {"a blank partial draft is none, the field's text does not stand in", {.partial_draft = "   "}, true, true,
       "Hi Dana,", {"thread_context", "context_history", "vision", "surface_hint"}, std::nullopt, std::nullopt,
       "inline"},
      {"the field's text is the partial draft", {.partial_draft = std::nullopt}, true, true, "Hi Dana,",
       {"thread_context", "context_history", "vision", "partial_draft", "surface_hint"}, "Hi Dana,", std::nullopt,
       "inline"},
      {"a partial draft is sent untrimmed", {.partial_draft = " Hi Dana, ", .force_notch = true}, true, true, "",
       {"thread_context", "context_history", "vision", "partial_draft", "surface_hint"}, " Hi Dana, ", std::nullopt,
       "notch"},
      {"a contact name alone does not name the thread", {.force_notch = true, .steer_contact_name = "Dana"}, true,
       true, "", {"thread_context", "context_history", "vision", "surface_hint"}, std::nullopt, std::nullopt,
       "notch"},
      {"a named thread takes no screenshot", {.force_notch = true, .steer_thread_subject = "Renewal"}, false, true,
       "", {"thread_context", "surface_hint"}, std::nullopt,
       R"({"app_name":"Mail","window_title":"Renewal — Contact","a11y_text":"From: \nSubject: Renewal"})", "notch"},
      {"the window in front without a capture", {.force_notch = true}, false, true, "",
       {"thread_context", "vision", "surface_hint"}, std::nullopt,
       R"({"app_name":"Mail","window_title":"Renewal — Dana"})", "notch"},
      {"nothing on screen, forced with a direction", {.direction = "shorter", .force_notch = true}, false, false, "",
       {"thread_context", "vision", "direction", "surface_hint"}, std::nullopt, synthetic_defaults, "notch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk = std::make_unique<DraftDesk>(clock);
    if (c.front) desk->show_mail(c.captured);
    int reads = 0;
    desk->focused.set(mail_reply_field(c.field));
    desk->focused.set_before_read([&reads] { ++reads; });
    service.script_json("POST", "/v1/draft-reply", 200, answer());
    const std::size_t earlier = sent_requests().size();

    const auto drafted = draft(c.args);
    ASSERT_TRUE(drafted) << drafted.error();
    const auto requests = sent_requests();
    ASSERT_EQ(requests.size(), earlier + 1);
    const json& sent = requests.back();
    const auto written = nlohmann::ordered_json::parse(service.requests_to("POST", "/v1/draft-reply").back().body);
    std::vector<std::string> keys;  // in the order they were written
    for (const auto& item : written.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(sent.value("partial_draft", json()), c.partial_draft ? json(*c.partial_draft) : json());
    EXPECT_EQ(sent.at("surface_hint"), "email");
    if (c.thread) {
      EXPECT_EQ(sent.at("thread_context"), json::parse(*c.thread));
    } else {
      EXPECT_EQ(sent.at("thread_context").at("window_title"), "Renewal — Dana");
      EXPECT_EQ(sent.at("thread_context").at("a11y_text"), kMailText);
      EXPECT_TRUE(sent.at("thread_context").contains("capture_id"));
    }
    EXPECT_EQ(reads > 0, !c.args.force_notch.value_or(false)) << "a forced notch reads no field";

    const std::string final_event = R"({"body":"Thanks Dana — the quote follows today.","loading":false,)"
                                    R"("sources":[{"label":"Renewal thread","kind":"email"}],"delivery":")" +
                                    c.delivery + R"("})";
    EXPECT_EQ(desk->draft_events(), (std::vector<std::string>{kLoading, final_event}));
    EXPECT_EQ(protocol::json::to_text(*drafted), final_event);
    EXPECT_EQ(desk->keys.presses().empty(), c.delivery == "notch") << "only an inline delivery pastes";
  }
}

TEST_F(DraftReplyServiceTest, ANamedThreadIsSentAsTheServiceExpects) {
  service.script_json("POST", "/v1/draft-reply", 200, answer());
  const auto drafted = draft({.force_notch = true, .steer_thread_subject = "Renewal"});
  ASSERT_TRUE(drafted) << drafted.error();
  EXPECT_EQ(service.requests_to("POST", "/v1/draft-reply").at(0).body,
            R"({"thread_context":{"app_name":"Mail","window_title":"Renewal — Contact",)"
            R"("a11y_text":"From: \nSubject: Renewal"},"surface_hint":"email"})");
  EXPECT_EQ(desk->screen->grabs(), 0);
}

TEST_F(DraftReplyServiceTest, EveryFailureEndsInTheNotchWithTheScreenChip) {
  const auto failed = [](std::string error) {
    return R"({"body":"","loading":false,"error":")" + error +
           R"(","sources":[{"label":"Screen","kind":"context"}],"delivery":"notch"})";
  };
  const std::string empty = "Draft came back empty — try again with the thread visible.";
  struct Case {
    const char* name;
    std::uint16_t status;
    json body;
    std::string error;
  };
  const Case cases[] = {
      {"a body of line feeds and spaces", 200, {{"body", "\n  \n"}, {"delivery", "notch"}}, empty},
      {"no body", 200, {{"delivery", "notch"}}, "http: error decoding response body"},
      {"malformed suggestions", 200, {{"body", "Hi"}, {"delivery", "notch"}, {"wiki_suggestions", "many"}},
       "http: error decoding response body"},
      {"a refusal", 422, {{"error", "thread too long"}}, "api 422 Unprocessable Entity: thread too long"},
      {"a failure", 503, {{"error", "busy"}}, "api 503 Service Unavailable: busy"},
  };
  desk->show_mail(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.script_json("POST", "/v1/draft-reply", c.status, c.body);
    const std::size_t before = desk->events->sent().size();
    EXPECT_EQ(draft({.force_notch = true}).error(), c.error);
    const auto payloads = desk->draft_events();
    ASSERT_EQ(payloads.size(), before + 2);
    EXPECT_EQ(payloads[before], kLoading);
    EXPECT_EQ(payloads[before + 1], failed(c.error));
  }

  // What a reader of the answer does not need may be missing, null or more than it knows.
  service.script_json("POST", "/v1/draft-reply", 200,
                      {{"body", "Hi"}, {"delivery", "notch"}, {"wiki_suggestions", nullptr}, {"tone", "warm"}});
  EXPECT_EQ(protocol::json::to_text(draft({.force_notch = true}).value()),
            R"({"body":"Hi","loading":false,"delivery":"notch"})");

  // Nothing to draft for (no capture, nothing in front): no request is sent.
  desk = std::make_unique<DraftDesk>(clock);
  const std::size_t sent = sent_requests().size();
  const auto nothing = DraftReplyServiceTest::draft({});
  EXPECT_EQ(nothing.error(), kNoThreadContext);
  EXPECT_EQ(desk->draft_events().back(), failed(std::string(kNoThreadContext)));
  EXPECT_EQ(sent_requests().size(), sent);
}

TEST_F(DraftReplyServiceTest, ADraftIsPastedOnlyIntoTheFieldThatWasProbed) {
  desk->show_mail(true);
  desk->focused.set(mail_reply_field());
  service.script_json("POST", "/v1/draft-reply", 200, answer());
  std::optional<std::string> pasted;
  desk->keys.set_on_press([&](const platform::fake::FakeKeyStrokes::Press&) { pasted = desk->pasteboard.text(); });
  ASSERT_TRUE(draft({}));
  EXPECT_EQ(pasted, "Thanks Dana — the quote follows today.");

  // The user moves to another conversation while the service drafts.
  desk->keys.set_on_press({});
  const std::size_t presses = desk->keys.presses().size();
  service.route("POST", "/v1/draft-reply", [&](const net::ServerRequest&) {
    auto other = mail_reply_field();
    other.window_title = "Lunch on Friday";
    desk->focused.set(other);
    return net::ServerResponse::json(200, answer());
  });
  const auto moved = draft({});
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->delivery, "notch");
  EXPECT_EQ(moved->error, std::nullopt);
  EXPECT_EQ(moved->permission_prompt, std::nullopt);
  EXPECT_EQ(desk->keys.presses().size(), presses) << "nothing is pasted";

  // A paste that fails shows the draft in the notch; with both permissions there is nothing to ask for.
  desk->focused.set(mail_reply_field());
  desk->pasteboard.fail_writes("clipboard owner went away");
  const auto unpasted = draft({});
  ASSERT_TRUE(unpasted) << unpasted.error();
  EXPECT_EQ(protocol::json::to_text(*unpasted),
            R"({"body":"Thanks Dana — the quote follows today.","loading":false,)"
            R"("sources":[{"label":"Renewal thread","kind":"email"}],"delivery":"notch"})");
}

TEST_F(DraftReplyServiceTest, OnlyOneFallbackOfTheRunCarriesThePermissionPrompt) {
  desk->permissions.screen = false;
  DraftFetchResult result;
  result.sources = screen_only_sources();
  const auto fallback = [&](const char* error) {
    return std::async(std::launch::async, [&, error] {
      return deliver_notch_fallback(desk->app, desk->permissions, result, error);
    });
  };
  auto first = fallback("a");
  auto second = fallback("b");
  const auto prompts = {first.get().permission_prompt, second.get().permission_prompt};
  int carried = 0;
  for (const auto& prompt : prompts) {
    if (!prompt) continue;
    ++carried;
    EXPECT_EQ(*prompt, (DraftPermissionPrompt{false, true}));
  }
  EXPECT_EQ(carried, 1);
  desk->permissions.accessibility = false;
  EXPECT_EQ(deliver_notch_fallback(desk->app, desk->permissions, result, "c").permission_prompt, std::nullopt);
}

// The notch's rework of a draft it shows: nothing on screen is needed.
TEST_F(DraftReplyServiceTest, TheNotchReworksItsDraftAsTheFixtureSays) {
  const auto args = [](const json& fixture) {
    return DraftReplyArgs{.partial_draft = fixture.at("partialDraft"),
                          .direction = fixture.at("direction"),
                          .force_notch = fixture.at("forceNotch")};
  };
  const json refine = voro::testing::contract_case("commands/voro_draft_reply.json", "refine");
  service.script_json("POST", "/v1/draft-reply", 200, answer());
  const auto reworked = draft(args(refine.at("args")));
  ASSERT_TRUE(reworked) << reworked.error();
  EXPECT_EQ(json::parse(protocol::json::to_text(*reworked)), refine.at("result"));
  EXPECT_EQ(sent_requests().back().at("partial_draft"), refine.at("args").at("partialDraft"));

  const json signed_out = voro::testing::contract_case("commands/voro_draft_reply.json", "signed_out");
  client::forget_session_token();
  gateway->forget_tokens();
  EXPECT_EQ(json(draft(args(signed_out.at("args"))).error()), signed_out.at("error"));
}

TEST_F(DraftReplyServiceTest, ArgumentsOfTheWrongTypeAreRefusedByTheDispatcher) {
  voro::testing::CommandProbe probe;
  register_ask_commands(probe.commands, runtime, desk->permissions);
  EXPECT_EQ(probe.call("voro_draft_reply", json{{"forceNotch", "yes"}}).rfind("error: \"invalid args `forceNotch`", 0),
            0U);
}

}  // namespace
}  // namespace voro::ask
