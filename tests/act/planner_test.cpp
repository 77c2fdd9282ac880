#include "act/planner.h"

#include <future>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "act/act_commands.h"
#include "act/act_fixture.h"
#include "act/planner_routes.h"
#include "act/reference.h"
#include "ask/gateway.h"
#include "client/session_tokens.h"
#include "context/engine_fixture.h"
#include "platform/fake/fake_screen_capture.h"
#include "protocol/json/record.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"
#include "support/fake_voro_service.h"
#include "support/temp_dir.h"

namespace voro::act {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using net::ServerResponse;

json step(const char* action, json params, const char* description = "Do it") {
  return {{"action", action}, {"params", std::move(params)}, {"description", description}};
}

json plan_answer(json steps, const char* summary = "Planned") {
  return {{"plan", {{"steps", std::move(steps)}, {"requires_confirm", false}, {"risk_level", "medium"}}},
          {"summary", summary}};
}

json contact(const char* first, const char* last, const char* email, const char* company) {
  return {{"first_name", first}, {"last_name", last}, {"email", email}, {"company_name", company}};
}

// The planner against the local service, with the flags, the screen and the session set per test. Each service
// route answers what its member holds; the plan route can run a hook first (a sign-out while it plans).
class PlannerTest : public ::testing::Test {
 protected:
  PlannerTest() {
    service_.route("POST", "/v1/plan-action", [this](const net::ServerRequest&) {
      std::function<void()> while_planning;
      ServerResponse reply;
      {
        const std::lock_guard lock(plan_mutex_);
        while_planning = while_planning_;
        reply = plan_reply_;
      }
      if (while_planning) while_planning();
      return reply;
    });
    service_.route("POST", "/v1/home/calendar", [this](const net::ServerRequest&) {
      return ServerResponse::json(200, {{"connected", true}, {"source", "google"}, {"events", events_}});
    });
    service_.route("POST", "/v1/composio/connections", [this](const net::ServerRequest&) {
      return ServerResponse::json(200, {{"connections", connections_}});
    });
    service_.route("GET", "/v1/crm/contacts", [this](const net::ServerRequest&) {
      return ServerResponse::json(200, contacts_);
    });
    service_.route("GET", "/v1/team/members", [](const net::ServerRequest&) {
      return ServerResponse::json(200, {{"team_name", "Northwind"},
                                        {"members", {{{"user_id", "u1"}, {"name", "Ada Park"}, {"email", "ada@nw.io"},
                                                      {"role", "owner"}, {"is_self", true}}}}});
    });
    service_.route("POST", "/v1/scheduling/suggest-slots", [](const net::ServerRequest&) {
      return ServerResponse::json(200, {{"connected", true},
                                        {"slots", {{{"start_iso", "2026-03-06T15:00:00Z"},
                                                    {"end_iso", "2026-03-06T15:30:00Z"},
                                                    {"label", "Fri Mar 6, 10:00 AM"}}}}});
    });
  }

  ClientSource clients(bool fails = false) {
    return [this, fails]() -> net::Task<Result<client::VoroClient, client::ClientError>> {
      if (fails) co_return err(client::SessionError{client::SessionError::Kind::Keychain, "locked"});
      co_return client::VoroClient::with_session(runtime_, client::VoroClientConfig{service_.base_url()},
                                                 client::SessionStore("token-1", std::nullopt));
    };
  }
  PlannerPorts ports() {
    return PlannerPorts{
        .set_state = f.state_setter(),
        .is_enabled = [this](std::string_view flag) { return flags_.contains(std::string(flag)); },
        .scheduling = {clients(), testing::thursday_morning(), "ET"},
        .fresh_clients = clients(!signed_in_),
        .read_screen = [this] {
          ++screen_reads_;
          return ScreenInputs{protocol::RequestContext{"Mail", "Inbox", std::nullopt, "cap-1"}, std::nullopt};
        },
        .runtime = &runtime_,
        .plan_time_limit = 5s,
    };
  }
  Result<ActPreview, std::string> plan(std::string request, PlanMode mode = PlanMode::kRequest) {
    return runtime_.block_on([&] { return voro_act_plan_internal(f.act, ports(), request, mode); });
  }
  std::vector<json> bodies(const char* path) const {
    std::vector<json> seen;
    for (const auto& request : service_.requests_to("POST", path)) seen.push_back(json::parse(request.body));
    return seen;
  }
  // An earlier action that routes storing nothing must leave in place.
  void store_earlier() {
    ASSERT_TRUE(f.act.store_pending_if_current(f.act.generation(), testing::plan_of({"wait"}), "earlier",
                                               PendingOrigin::kInboxCompose));
  }

  ManualClock clock_;
  net::Runtime runtime_{{.clock = &clock_}};
  voro::testing::FakeVoroService service_;
  testing::ActFixture f;
  std::set<std::string> flags_{"act_automation", "scheduling_act"};
  bool signed_in_ = true;
  int screen_reads_ = 0;
  // What the plan route answers, and what it runs first. The service's thread may still be answering a request the
  // planner gave up on while the test sets the next answer.
  void answer_plans(ServerResponse reply, std::function<void()> while_planning = {}) {
    const std::lock_guard lock(plan_mutex_);
    plan_reply_ = std::move(reply);
    while_planning_ = std::move(while_planning);
  }

  std::mutex plan_mutex_;
  std::function<void()> while_planning_;
  ServerResponse plan_reply_ = ServerResponse::json(
      200, plan_answer({step("composio_gmail_send", {{"to", "dana@acme.io"}, {"subject", "Hi"}, {"body", "Hello"}})}));
  json events_ = json::array();
  json contacts_ = json::array();
  json connections_ = json::array({{{"id", "c1"}, {"provider", "gmail"}, {"status", "active"}},
                                   {{"id", "c2"}, {"provider", "google_calendar"}, {"status", "active"}}});
};

TEST_F(PlannerTest, LocalRoutesAnswerBeforeTheServicePlans) {
  // A bare compose: no Thinking, the empty draft stored with the mode as origin.
  ASSERT_TRUE(plan("  Compose Email "));
  EXPECT_EQ(f.states, std::vector{VoroState::Confirm});
  EXPECT_EQ(f.act.take_pending().pending->origin, PendingOrigin::kRequest);
  ASSERT_TRUE(plan("compose", PlanMode::kCalendarFromSource));
  EXPECT_EQ(f.act.take_pending().pending->origin, PendingOrigin::kCalendarFromSource);

  // The gate answers before any change of state.
  f.states.clear();
  flags_ = {"act_automation"};
  EXPECT_EQ(plan("move the Acme sync to friday").error(), "feature `scheduling_act` is not enabled for this team");
  EXPECT_TRUE(f.states.empty());

  // A cancel request lists candidates: Confirm, nothing stored, the earlier action kept.
  flags_ = {"act_automation", "scheduling_act"};
  store_earlier();
  events_ = json::array({{{"id", "e1"}, {"title", "Acme sync"}, {"start_ms", 1772722800000}, {"end_ms", 1772724600000},
                          {"attendee_count", 0}, {"attendees", json::array()}}});
  const auto cancel = plan("cancel my @@meeting with  Acme");
  ASSERT_TRUE(cancel) << cancel.error();
  EXPECT_EQ(cancel->calendar_delete->candidates.at(0).event_id, "e1");
  EXPECT_EQ(bodies("/v1/home/calendar").back(),
            json::parse(R"({"tz_offset_minutes":-300,"horizon_days":30,"query":"acme"})"));
  EXPECT_EQ(f.states, (std::vector{VoroState::Thinking, VoroState::Confirm}));
  EXPECT_EQ(f.act.take_pending().pending->summary, "earlier");

  // A booking at a named time is stored with origin 0.
  const auto booked = plan("book a demo with sam@acme.io friday 3pm");
  ASSERT_TRUE(booked) << booked.error();
  ASSERT_EQ(booked->calendars.size(), 1u);
  EXPECT_EQ(booked->calendars[0].attendees, std::vector<std::string>{"sam@acme.io"});
  EXPECT_EQ(f.act.take_pending().pending->origin, PendingOrigin::kRequest);

  // A failed local route ends the run with its text.
  connections_ = json::array();
  EXPECT_EQ(plan("book a demo with sam@acme.io friday 3pm").error(),
            "Connect Google Calendar in Settings → Agents to schedule meetings.");
  EXPECT_EQ(f.states.back(), VoroState::Capturing);

  EXPECT_EQ(screen_reads_, 0);
  EXPECT_TRUE(service_.requests_to("POST", "/v1/plan-action").empty());
}

TEST_F(PlannerTest, TheServicePlanIsPreviewedAndStored) {
  const auto planned = plan("email @dana the deck");
  ASSERT_TRUE(planned) << planned.error();
  EXPECT_EQ(screen_reads_, 1);
  const json sent = bodies("/v1/plan-action").at(0);
  EXPECT_EQ(sent, json::parse(R"({"intent":"email dana the deck","context":{"app_name":"Mail","window_title":"Inbox",
                                  "capture_id":"cap-1"},"tz_offset_minutes":-300})"));
  EXPECT_EQ(json::parse(protocol::json::to_text(*planned)),
            json::parse(R"({"summary":"Planned","steps":["Do it"],"risk_level":"medium",
                "email":{"action":"composio_gmail_send","to":"dana@acme.io","subject":"Hi","body":"Hello",
                         "editable_recipient":true},"calendars":[],"calendar_delete":null,"calendar_update":null,
                "calendar_attendees":null,"scheduling_proposal":null,"scheduling_reply":null,"drive":null})"));
  EXPECT_EQ(f.states, (std::vector{VoroState::Thinking, VoroState::Confirm}));
  const auto stored = f.act.take_pending().pending;
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->summary, "Planned");
  EXPECT_EQ(stored->origin, PendingOrigin::kRequest);

  // An answer that is not a plan (steps missing, or not an object) is the service's error, nothing stored.
  answer_plans(ServerResponse::json(200, {{"plan", {{"requires_confirm", true}}}, {"summary", "x"}}));
  EXPECT_TRUE(plan("email dana the deck").error().starts_with("http: "));
  EXPECT_FALSE(f.act.take_pending().pending);
  EXPECT_EQ(f.states.back(), VoroState::Capturing);
}

TEST_F(PlannerTest, FromASourceThePlanIsHeldToOneEvent) {
  const auto request = calendar_event_source_request("  " + std::string(250, 'T') + " ", "Friday 3pm\nRoom 4");
  ASSERT_TRUE(request);
  EXPECT_EQ(*request,
            "Create exactly one personal Google Calendar event. The action must be composio_calendar_create_event with "
            "attendees [] and add_meet false. Title: " + std::string(200, 'T') +
                ". Use the source date, start, end, timezone, location, and useful links. Source details:\n"
                "Friday 3pm\nRoom 4");
  EXPECT_EQ(calendar_event_source_request("Sync", " \n\t ").error(),
            "Voro needs the event title and details before adding it to Calendar.");
  EXPECT_EQ(calendar_event_source_request("é" + std::string(300, 'x'), "d").value().find(std::string(200, 'x')),
            std::string::npos);  // 200 characters, not bytes: the accented one counts once

  answer_plans(ServerResponse::json(
      200, plan_answer({step("composio_calendar_create_event",
                             {{"title", "Board"}, {"start_iso", "2026-03-06T15:00:00-05:00"}, {"duration_minutes", 30},
                              {"attendees", {"x@y.io"}}, {"add_meet", true}}, "Create Board")})));
  flags_.clear();  // no gate from a source
  const auto event = plan(*request, PlanMode::kCalendarFromSource);
  ASSERT_TRUE(event) << event.error();
  EXPECT_EQ(event->risk_level, protocol::RiskLevel::kHigh);
  EXPECT_EQ(event->tz_label, "ET");
  EXPECT_TRUE(bodies("/v1/plan-action").back().at("intent").get<std::string>().ends_with(
      "Source details: Friday 3pm Room 4"));
  const auto stored = f.act.take_pending().pending;
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->origin, PendingOrigin::kCalendarFromSource);
  EXPECT_EQ(stored->plan.steps[0].params.at("attendees"), json::array());
  EXPECT_EQ(stored->plan.steps[0].params.at("add_meet"), false);
  EXPECT_TRUE(service_.requests_to("GET", "/v1/crm/contacts").empty()) << "no title or company lookup";

  answer_plans(ServerResponse::json(200, plan_answer({step("composio_calendar_create_event", json::object()),
                                                       step("composio_calendar_create_event", json::object())})));
  EXPECT_EQ(plan(*request, PlanMode::kCalendarFromSource).error(),
            "Voro couldn't extract a complete calendar event from that source.");
  EXPECT_FALSE(f.act.take_pending().pending);
}

TEST_F(PlannerTest, FailuresOfTheServicePath) {
  store_earlier();
  struct Case {
    const char* name;
    const char* request;
    std::optional<ServerResponse> reply;  // none: the service never answers
    bool signed_in;
    bool sign_out_while_planning;
    const char* error;  // null: a preview
  };
  const json no_candidates = {{"error", "Who should get this?"}, {"code", "clarification_needed"},
                              {"details", {{"recipient_candidates", json::array({{{"email", 3}}})}}}};
  const json two_candidates = {{"error", "Who should get this?"}, {"code", "clarification_needed"},
                               {"details", {{"recipient_candidates", {{{"email", "dana@a.io"}, {"source", "crm"}},
                                                                      {{"email", "dan@b.io"}, {"source", "gmail"}}}}}}};
  const Case cases[] = {
      {"no fresh session", "email dana", std::nullopt, false, false, "not authenticated"},
      {"stalled", "email dana", std::nullopt, true, false, "Voro couldn't plan that — try again"},
      {"account changed", "email dana", ServerResponse::json(200, plan_answer(json::array())), true, true,
       "The account changed while Voro was preparing this action. Start again."},
      {"clarification without candidates", "email dana", ServerResponse::json(422, no_candidates), true, false,
       "api 422 Unprocessable Entity: Who should get this?"},
      {"clarification with candidates", "email dana", ServerResponse::json(422, two_candidates), true, false,
       nullptr},
  };
  for (const Case& c : cases) {
    signed_in_ = c.signed_in;
    ServerResponse reply;
    if (c.reply) {
      reply = *c.reply;
    } else {
      reply.action = net::ReplyAction::Silence;
    }
    answer_plans(std::move(reply), c.sign_out_while_planning ? std::function<void()>([this] { f.act.clear_pending(); })
                                                             : std::function<void()>());
    f.states.clear();
    const std::size_t asked = service_.requests_to("POST", "/v1/plan-action").size();
    const std::size_t seen = service_.requests().size();
    auto running = std::async(std::launch::async, [&] { return plan(c.request); });
    if (c.signed_in && !c.reply) {
      ASSERT_TRUE(service_.wait_for_requests(seen + 1)) << c.name;
      clock_.advance(5s);
      runtime_.check_timers();
    }
    const auto answer = running.get();
    if (c.error) {
      EXPECT_EQ(answer ? "a preview" : answer.error(), c.error) << c.name;
      EXPECT_EQ(f.states, (std::vector{VoroState::Thinking, VoroState::Capturing})) << c.name;
    } else {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error();
      EXPECT_EQ(answer->email_recipients->candidates.size(), 2u);
      EXPECT_EQ(answer->email_recipients->base_intent, "email dana");
      EXPECT_EQ(f.states.back(), VoroState::Confirm);
    }
    EXPECT_EQ(service_.requests_to("POST", "/v1/plan-action").size(), asked + (c.signed_in ? 1 : 0)) << c.name;
    const auto kept = f.act.take_pending().pending;
    // Only the sign-out drops the earlier action; nothing of these runs is ever stored.
    EXPECT_EQ(kept ? kept->summary : "none", c.sign_out_while_planning ? "none" : "earlier") << c.name;
    store_earlier();
  }
}

TEST_F(PlannerTest, ServiceErrorsFallBackToCalendarChangesAndProposals) {
  events_ = json::array({{{"id", "e9"}, {"title", "Acme"}, {"start_ms", 1772722800000}, {"end_ms", 1772724600000},
                          {"attendee_count", 0}, {"attendees", json::array()}}});
  // "Which event" with a delete verb: the delete candidates.
  answer_plans(ServerResponse::json(400, {{"error", "Which event do you mean?"}}));
  const auto missing = plan("cancel acme");
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(missing->calendar_delete->candidates.at(0).event_id, "e9");
  EXPECT_EQ(f.states.back(), VoroState::Confirm);
  // When that route fails too, the service's error is what the user sees.
  service_.script_json("POST", "/v1/home/calendar", 500, {{"error", "calendar down"}});
  EXPECT_EQ(plan("cancel acme").error(), "api 400 Bad Request: Which event do you mean?");

  // A meeting request the service could not address: propose open times to the CRM's contact instead.
  contacts_ = json::array({contact("Dana", "Reyes", "dana@acme.io", "Acme")});
  answer_plans(ServerResponse::json(400, {{"error", "I couldn't find an email for Dana in your CRM"}}));
  const auto proposal = plan("email dana about a call with acme");
  ASSERT_TRUE(proposal) << proposal.error();
  ASSERT_TRUE(proposal->scheduling_proposal);
  EXPECT_EQ(proposal->scheduling_proposal->recipient_email, "dana@acme.io");
  EXPECT_FALSE(f.act.take_pending().pending);
}

TEST_F(PlannerTest, OneCalendarEventGetsItsTitleAndTheCompanysContacts) {
  contacts_ = json::array({contact("Dana", "Reyes", "dana@acme.io", "Acme Inc"),
                           contact("Lee", "Park", "lee@acme.io", "Acme Inc")});
  answer_plans(ServerResponse::json(
      200, plan_answer({step("composio_calendar_create_event",
                             {{"title", "Lunch"}, {"start_iso", "2026-03-06T12:00:00-05:00"}, {"duration_minutes", 60},
                              {"attendees", {"DANA@acme.io"}}, {"add_meet", false}})})));
  const auto one = plan("a meeting with acme on my calendar please");
  ASSERT_TRUE(one) << one.error();
  ASSERT_EQ(one->calendars.size(), 1u);
  EXPECT_EQ(one->calendars[0].attendees, (std::vector<std::string>{"dana@acme.io", "lee@acme.io"}));
  EXPECT_EQ(one->calendars[0].title, "Acme Inc <> Northwind: Intro");
  EXPECT_EQ(one->tz_label, "ET");
  EXPECT_FALSE(one->calendar_attendees);
}

TEST_F(PlannerTest, AnEmailPlanForAMeetingIsBookedInstead) {
  // A listing request needs only act_automation, so the scheduling routes stay out of the way.
  flags_ = {"act_automation"};
  const auto booked = plan("show sam the deck and send a meeting invite to sam@acme.io tomorrow at 3pm");
  ASSERT_TRUE(booked) << booked.error();
  ASSERT_EQ(booked->calendars.size(), 1u);
  EXPECT_EQ(booked->calendars[0].start_iso, "2026-03-06T15:00:00-05:00");
  const auto stored = f.act.take_pending().pending;
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->plan.steps.at(0).action, "composio_calendar_create_event");
  EXPECT_EQ(stored->origin, PendingOrigin::kRequest);

  // When the booking fails, the service's e-mail plan stands.
  connections_ = json::array();
  const auto mailed = plan("show sam the deck and send a meeting invite to sam@acme.io tomorrow at 3pm");
  ASSERT_TRUE(mailed) << mailed.error();
  EXPECT_TRUE(mailed->email);
  EXPECT_EQ(f.act.take_pending().pending->plan.steps.at(0).action, "composio_gmail_send");
}

TEST(CompanyAttendees, MatchesTheCompanyTheRequestNames) {
  const auto row = [](const char* first, std::optional<const char*> last, std::optional<const char*> email,
                      std::optional<const char*> company) {
    protocol::CrmContact c{first, {}, {}, {}, {}};
    if (last) c.last_name = *last;
    if (email) c.email = *email;
    if (company) c.company_name = *company;
    return c;
  };
  const std::vector<protocol::CrmContact> acme = {
      row("Zed", "Ng", "zed@other.io", "  "),             // a blank company names nothing
      row("Dana", "Reyes", " dana@acme.io ", " Acme Inc "),  // names the company; its padded name is not "Acme Inc"
      row("Sam", "", "sam@acme.io", "ACME INC"),
      row("", std::nullopt, "sam.lee@acme.io", "acme inc"),
      row("Kim", "Ode", "no-address", "Acme Inc"),
      row("Kim", "Ode", "SAM@acme.io", "Acme Inc"),  // already taken in another case
  };
  const auto text = [](const CompanyAttendees& outcome) -> json {
    if (const auto* address = std::get_if<std::string>(&outcome)) return *address;
    if (const auto* choice = std::get_if<CompanyAttendeesPreview>(&outcome)) {
      return json::parse(protocol::json::to_text(*choice));
    }
    return nullptr;
  };
  EXPECT_EQ(text(company_attendees(acme, "acme", {})),
            json::parse(R"({"company_name":"Acme Inc","contacts":[{"name":"Sam","email":"sam@acme.io"},
                            {"name":"sam.lee","email":"sam.lee@acme.io"}]})"));
  EXPECT_EQ(text(company_attendees(acme, "the acme inc team", {"Sam@Acme.io"})), "sam.lee@acme.io");
  EXPECT_EQ(text(company_attendees(acme, "Globex", {})), nullptr);
  EXPECT_EQ(text(company_attendees(acme, "acme", {"sam@acme.io", "SAM.LEE@acme.io"})), nullptr);
}

TEST(ScreenInputs, ContextAndPictureComeFromTheNewestCapture) {
  voro::testing::TempDir dir;
  context::testing::FakeDesktop desktop;
  auto engine = context::ContextEngine::open(dir.path() / "context.db", desktop.setup()).value();
  platform::fake::FakeScreenCapture screen;
  screen.show(platform::fake::solid_image(64, 48, 10, 20, 30));
  EXPECT_FALSE(ActHandle::build_context(*engine));
  EXPECT_FALSE(ActHandle::capture_vision(*engine, screen));

  const platform::ForegroundApp mail{"org.mail", "Mail", "Inbox"};
  for (const std::size_t bytes : {std::size_t{201}, std::size_t{200}}) {
    desktop.clock.advance(1s);
    std::string text;
    for (std::size_t word = 0; text.size() < bytes; ++word) text += std::to_string(word * bytes) + " w ";
    text.resize(bytes);
    text.back() = 'x';
    desktop.ocr->set_text(text);
    const auto record = engine->capture_now(mail).value();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->a11y_text->size(), bytes);
    const auto context = ActHandle::build_context(*engine);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->capture_id, record->id);
    EXPECT_EQ(context->a11y_text, record->a11y_text);
    const auto picture = ActHandle::capture_vision(*engine, screen);
    EXPECT_EQ(picture.has_value(), bytes == 200) << bytes;
    if (picture) {
      EXPECT_EQ(picture->media_type, "image/jpeg");
    }
  }
  screen.fail_grabs("cannot open display");
  EXPECT_FALSE(ActHandle::capture_vision(*engine, screen));
}

// The commands as the notch calls them, signed in against the local service.
class PlanCommandsTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    client::remember_session_token(account_token(system_clock(), 3600s));
    probe.app.states.emplace<ask::GatewayHandle>(runtime, client::VoroClient::new_ephemeral(runtime));
    actions::ActionPorts ports;
    ports.clock = &system_clock();
    ASSERT_TRUE(configure(probe.app, std::move(ports)));
    register_act_commands(probe.commands, runtime);
  }

  net::Runtime runtime;
  voro::testing::CommandProbe probe;
};

TEST_F(PlanCommandsTest, ACancelRequestListsTheMatchingEventsAndStoresNothing) {
  services::set_enabled({"act_automation", "scheduling_act"});
  const json events = json::array(
      {{{"id", "evt-1"}, {"title", "Acme weekly sync"}, {"start_ms", 1772722800000}, {"end_ms", 1772724600000},
        {"attendee_count", 1},
        {"attendees", {{{"name", "Dana Reyes"}, {"email", "dana@acme.io"}, {"organizer", false}}}},
        {"meeting_url", "https://meet.example/abc"}},
       {{"id", "evt-2"}, {"title", "Acme pricing review"}, {"start_ms", 1773327600000}, {"end_ms", 1773330300000},
        {"attendee_count", 0}, {"attendees", json::array()}}});
  const json calendar = {{"connected", true}, {"source", "google"}, {"events", events}};
  service.script_json("POST", "/v1/home/calendar", 200, calendar);
  const auto cancel = voro::testing::contract_case("commands/voro_act_plan.json", "delete_acme");
  EXPECT_EQ(json::parse(probe.call("voro_act_plan", cancel.at("args"))), cancel.at("result"));
  const auto asked = json::parse(service.requests_to("POST", "/v1/home/calendar").at(0).body);
  EXPECT_EQ(asked.at("horizon_days"), 30);
  EXPECT_EQ(asked.at("query"), "acme");
  EXPECT_TRUE(asked.at("tz_offset_minutes").is_number_integer());
  EXPECT_EQ(probe.call("voro_act_confirm"),
            R"(error: {"message":"no pending action","retainConfirmation":false})");

  // A request of only "@" words goes to the service like any other (the lone "@" leaves an empty word); a source
  // without details does not get that far.
  service.script_json("POST", "/v1/plan-action", 400, {{"error", "Tell me what to do."}});
  EXPECT_EQ(probe.call("voro_act_plan", json{{"intent", " @@ @ "}}),
            R"(error: "api 400 Bad Request: Tell me what to do.")");
  EXPECT_EQ(json::parse(service.requests_to("POST", "/v1/plan-action").back().body).at("intent"), " ");
  EXPECT_EQ(probe.call("voro_act_calendar_event_from_source", json{{"title", "Sync"}, {"sourceDetails", "  "}}),
            R"(error: "Voro needs the event title and details before adding it to Calendar.")");
  EXPECT_EQ(service.requests_to("POST", "/v1/plan-action").size(), 1u);

  // The picker's choice plans the request again with the address, blanks removed.
  service.script_json("POST", "/v1/plan-action", 400, {{"error", "No."}});
  (void)probe.call("voro_act_pick_email_recipient",
                   json{{"baseIntent", "email dana the deck"}, {"email", "  dana@acme.io "}});
  const auto picked = json::parse(service.requests_to("POST", "/v1/plan-action").back().body).at("intent");
  EXPECT_NE(picked.get<std::string>().find("dana@acme.io"), std::string::npos) << picked;
  EXPECT_EQ(picked.get<std::string>().find("  "), std::string::npos) << picked;

  service.script_json("POST", "/v1/home/calendar", 200, calendar);
  const json week = json::parse(probe.call("home_calendar_google", json{{"tzOffsetMinutes", -300}}));
  EXPECT_EQ(json::parse(service.requests_to("POST", "/v1/home/calendar").back().body).at("tz_offset_minutes"), -300);
  EXPECT_EQ(week.at("events").at(0).at("meetingUrl"), "https://meet.example/abc");
  EXPECT_FALSE(week.at("events").at(1).contains("meetingUrl"));
}

}  // namespace
}  // namespace voro::act
