#include "act/scheduling_planners.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "act/act_commands.h"
#include "act/act_fixture.h"
#include "act/scheduling_recipient.h"
#include "ask/gateway.h"
#include "base/text.h"
#include "client/session_tokens.h"
#include "protocol/json/record.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"
#include "support/fake_voro_service.h"
#include "support/temp_dir.h"

namespace voro::act {
namespace {

using nlohmann::json;
using net::ServerResponse;

json contact(const char* first, std::optional<const char*> last, std::optional<const char*> email,
             std::optional<const char*> company = std::nullopt, std::optional<const char*> company_id = std::nullopt) {
  json value = {{"first_name", first}};
  if (last) value["last_name"] = *last;
  if (email) value["email"] = *email;
  if (company) value["company_name"] = *company;
  if (company_id) value["company_id"] = *company_id;
  return value;
}

json member(const char* id, const char* name, const char* email, bool self = false) {
  return {{"user_id", id}, {"name", name}, {"email", email}, {"role", self ? "owner" : "member"}, {"is_self", self}};
}

// What the service answers the planners, set per test; served on the routes of a local service, which records
// every request.
class ScriptedScheduling {
 protected:
  void serve(voro::testing::FakeVoroService& service) {
    service.route("POST", "/v1/composio/connections", [this](const net::ServerRequest&) {
      return ServerResponse::json(200, {{"connections", connections_}});
    });
    service.route("GET", "/v1/crm/contacts", [this](const net::ServerRequest&) {
      return contacts_.is_null() ? ServerResponse::json(500, {{"error", "crm down"}})
                                 : ServerResponse::json(200, contacts_);
    });
    service.route("GET", "/v1/team/members", [this](const net::ServerRequest&) {
      return members_.is_null() ? ServerResponse::json(503, {{"error", "team down"}})
                                : ServerResponse::json(200, members_);
    });
    service.route("GET", "/v1/teams", [this](const net::ServerRequest&) {
      return ServerResponse::json(200, {{"teams", teams_}});
    });
    service.route("POST", "/v1/scheduling/suggest-slots", [this](const net::ServerRequest&) {
      return ServerResponse::json(200, slots_);
    });
  }

  json connections_ = json::array({{{"id", "c1"}, {"provider", "gmail"}, {"status", "active"}},
                                   {{"id", "c2"}, {"provider", "google_calendar"}, {"status", "failed"}}});
  json contacts_ = json::array();
  json members_ = {{"team_name", "Northwind"}, {"members", json::array({member("u1", "ada  lovelace", "ada@nw.io", true)})}};
  json teams_ = json::array();
  json slots_ = {{"connected", true},
                 {"slots", {{{"start_iso", "2026-03-05T15:00:00Z"}, {"end_iso", "2026-03-05T15:30:00Z"},
                             {"label", "Thu Mar 5, 10:00 AM UTC-5"}}}}};
};

// The planners themselves, at a fixed moment.
class SchedulingTest : public ::testing::Test, protected ScriptedScheduling {
 protected:
  SchedulingTest() { serve(service_); }

  SchedulingContext context() {
    return {[this]() -> net::Task<Result<client::VoroClient, client::ClientError>> {
              co_return client::VoroClient::with_session(runtime_, client::VoroClientConfig{service_.base_url()},
                                                         client::SessionStore("token-1", std::nullopt));
            },
            // Wednesday 2026-03-04 14:00 UTC, five hours behind UTC.
            scheduling::ReferenceTime{std::chrono::system_clock::time_point{std::chrono::seconds{1772632800}}, -300},
            "ET"};
  }
  std::size_t count(const char* method, const char* path) const { return service_.requests_to(method, path).size(); }
  template <class F>
  auto run(F make_task) {
    return runtime_.block_on(std::move(make_task));
  }

  ManualClock clock_;
  net::Runtime runtime_{{.clock = &clock_}};
  voro::testing::FakeVoroService service_;
};

TEST_F(SchedulingTest, ResolvesTheRecipientFromContactsThenTeamMembers) {
  struct Case {
    const char* name;
    json contacts;
    json members;
    const char* intent;
    json outcome;  // {"company": ...} / {"person": ...} / "not found" / {"failed": ...}
  };
  const json acme_three = json::array({contact("Dana", "Reyes", "dana@acme.io", "Acme Corp", "co-1"),
                                       contact("Lee", "Park", "Lee@Acme.io", "Acme Corp"),
                                       contact("Lee", "Parker", "lee@acme.io", "Acme Corp")});
  const Case cases[] = {
      {"one-byte query", acme_three, nullptr, "find time with d", "not found"},
      {"one person with company fields", json::array({contact("Dana", "Reyes", "dana@acme.io", "Acme", "co-1")}),
       nullptr, "find time with dana reyes", {{"person", {"dana@acme.io", "Dana Reyes", "co-1", "Acme"}}}},
      {"words in another order", json::array({contact("Dana", "Reyes-Smith", "d@x.io")}), nullptr,
       "find time with smith dana", {{"person", {"d@x.io", "Dana Reyes Smith", nullptr, nullptr}}}},
      {"company with a duplicate address", acme_three, nullptr, "find time with acme",
       {{"company", {{"company_name", "Acme Corp"},
                     {"contacts", {{{"name", "Dana Reyes"}, {"email", "dana@acme.io"}},
                                   {{"name", "Lee Park"}, {"email", "Lee@Acme.io"}}}}}}}},
      {"first name across companies", json::array({contact("Lee", "Park", "lee@a.io", "A"), contact("Lee", "Wu", "lee@b.io", "B")}),
       nullptr, "find time with Lee",
       {{"company", {{"company_name", "lee"}, {"contacts", {{{"name", "Lee Park"}, {"email", "lee@a.io"}},
                                                           {{"name", "Lee Wu"}, {"email", "lee@b.io"}}}}}}}},
      {"padded address loses the company fields", json::array({contact("Dana", "Reyes", " dana@acme.io ", "Acme", "co-1")}),
       nullptr, "find time with dana", {{"person", {"dana@acme.io", "Dana Reyes", nullptr, nullptr}}}},
      {"no address, no candidate", json::array({contact("Dana", "Reyes", "no-address"), contact("Dana", "Ng", std::nullopt)}),
       json{{"team_name", "T"}, {"members", json::array()}}, "find time with dana", "not found"},
      {"a team member", json::array(), json{{"team_name", "T"}, {"members", {member("u2", "grace   hopper", "g@nw.io")}}},
       "find time with grace", {{"person", {"g@nw.io", "Grace Hopper", nullptr, nullptr}}}},
      {"team lookup fails", json::array(), nullptr, "find time with grace", "not found"},
      {"contact lookup fails", nullptr, nullptr, "find time with grace", {{"failed", "api 500 Internal Server Error: crm down"}}},
  };
  for (const Case& c : cases) {
    contacts_ = c.contacts;
    members_ = c.members;
    const ExternalRecipientOutcome outcome = run([&] { return resolve_external_recipient(context().clients, c.intent); });
    json seen;
    if (const auto* company = std::get_if<CompanyAttendeesPreview>(&outcome)) {
      seen = {{"company", json::parse(protocol::json::to_text(*company))}};
    } else if (const auto* person = std::get_if<ExternalRecipient>(&outcome)) {
      seen = {{"person", {person->email, person->name, person->company_id ? json(*person->company_id) : json(nullptr),
                          person->company_name ? json(*person->company_name) : json(nullptr)}}};
    } else if (const auto* failed = std::get_if<RecipientLookupFailed>(&outcome)) {
      seen = {{"failed", failed->message}};
    } else {
      seen = "not found";
    }
    EXPECT_EQ(seen, c.outcome) << c.name;
  }
  EXPECT_EQ(count("GET", "/v1/crm/contacts"), 9u);  // the one-byte query asked nothing
}

TEST_F(SchedulingTest, CoordinatesAProposalOrSaysWhatIsMissing) {
  contacts_ = json::array({contact("Dana", "Reyes", "dana@acme.example", "Acme", "co-1")});
  const auto golden = voro::testing::contract_case("commands/voro_act_scheduling_continue.json", "proposal");
  const auto proposal = run([&] {
    return plan_coordinate(context(), golden.at("args").at("intent"), std::string(golden.at("args").at("recipientEmail")),
                           std::string(golden.at("args").at("recipientName")));
  });
  ASSERT_TRUE(proposal) << proposal.error();
  EXPECT_EQ(json::parse(protocol::json::to_text(*proposal)), golden.at("result"));

  struct Case {
    const char* name;
    json connections;
    json slots;
    const char* intent;
    const char* answer;  // the error text, or the summary
  };
  const json gmail = {{"id", "c1"}, {"provider", "gmail"}, {"status", "active"}};
  const json calendar = {{"id", "c2"}, {"provider", "google_calendar"}, {"status", "active"}};
  const Case cases[] = {
      {"nothing connected", json::array(), nullptr, "find time with dana",
       "Connect Gmail in Settings → Agents to send scheduling proposals."},
      {"Gmail in capitals", json::array({{{"id", "c0"}, {"provider", "Gmail"}, {"status", "active"}}, calendar}), nullptr,
       "find time with dana",
       "Connect Gmail in Settings → Agents to send scheduling proposals."},
      {"no calendar", json::array({gmail}), nullptr, "find time with dana",
       "Connect Google Calendar in Settings → Agents to suggest open times."},
      {"slots say not connected", json::array({gmail, calendar}), json{{"connected", false}, {"slots", json::array()}},
       "find time with dana", "Connect Google Calendar in Settings → Agents to suggest open times."},
      {"no slots", json::array({gmail, calendar}), json{{"connected", true}, {"slots", json::array()}},
       "find time with dana", "No open times found in the next five business days."},
      {"no slots for an open proposal", json::array({gmail, calendar}),
       json{{"connected", true}, {"slots", json::array()}}, "find time with dana, ask for your availability",
       "Propose times to Dana Reyes"},
      {"nobody and no address", json::array({gmail, calendar}), nullptr, "find time with zed",
       "I couldn't find an email for \"zed\". Add them to your CRM or spell their email."},
      {"nobody but an address", json::array({gmail, calendar}), nullptr, "find time with zed@zz.io",
       "Propose times to Zed"},
  };
  const json offered = slots_;
  for (const Case& c : cases) {
    connections_ = c.connections;
    slots_ = c.slots.is_null() ? offered : c.slots;
    const auto answer = run([&] { return plan_coordinate(context(), c.intent, std::nullopt, std::nullopt); });
    EXPECT_EQ(answer ? answer->summary : answer.error(), c.answer) << c.name;
  }
}

TEST_F(SchedulingTest, OffersACompanysContactsWithoutAskingForSlots) {
  contacts_ = json::array({contact("Dana", "Reyes", "dana@acme.io", "Acme"), contact("Lee", "Park", "lee@acme.io", "Acme")});
  members_ = {{"team_name", "Northwind"}, {"members", json::array({member("u2", "Grace", "g@nw.io")})}};
  // The planner reaches this for a request to find time with a company.
  const auto golden = voro::testing::contract_case("commands/voro_act_plan.json", "company_picker");
  const auto picker = run([&] { return plan_coordinate(context(), golden.at("args").at("intent"), std::nullopt, std::nullopt); });
  ASSERT_TRUE(picker) << picker.error();
  EXPECT_EQ(json::parse(protocol::json::to_text(*picker)), golden.at("result"));
  EXPECT_EQ(count("POST", "/v1/scheduling/suggest-slots"), 0u);

  // Without the user among the members the proposal signs with "Voro".
  const auto proposal = run([&] { return plan_coordinate(context(), "find time with lee", std::string("lee@acme.io"),
                                                         std::string("")); });
  ASSERT_TRUE(proposal);
  EXPECT_EQ(proposal->summary, "Propose times to ");
  EXPECT_TRUE(proposal->scheduling_proposal->body.ends_with("Voro")) << proposal->scheduling_proposal->body;
}

TEST_F(SchedulingTest, BooksDirectlyAtTheNamedTime) {
  struct Case {
    const char* name;
    json connections;
    json contacts;
    json members;
    const char* intent;
    const char* answer;  // the summary, or the error
    std::size_t contact_requests;
  };
  const json calendar = json::array({{{"id", "c2"}, {"provider", "google_calendar"}, {"status", "expired"}}});
  const json acme = json::array({contact("Dana", "Reyes", "dana@acme.io", "Acme", "co-1"),
                                 contact("Lee", "Park", "lee@acme.io", "Acme")});
  const json team = {{"team_name", " "}, {"members", json::array()}};
  const Case cases[] = {
      {"no time", calendar, acme, team, "meet dana reyes", "What time should I schedule this meeting?", 0},
      {"no calendar", json::array({{{"id", "c1"}, {"provider", "gmail"}, {"status", "active"}}}), acme, team, "meet dana reyes tomorrow at 3pm",
       "Connect Google Calendar in Settings → Agents to schedule meetings.", 0},
      {"an address in the text and no ' with '", calendar, acme, team, "invite zed@zz.io tomorrow at 3pm",
       "Schedule Call with Zed", 0},
      {"a company", calendar, acme, team, "book a call with acme tomorrow at 3pm",
       "Who should I invite at Acme? Pick a contact first.", 1},
      {"a person, titled after the company and the active team", calendar, acme, team,
       "book a demo with dana reyes tomorrow at 3pm", "Schedule Acme <> Contoso: Demo", 2},
  };
  teams_ = json::array({{{"id", "t0"}, {"role", "member"}, {"name", "Old"}, {"agent_id", "a"}, {"is_active", false}},
                        {{"id", "t1"}, {"role", "owner"}, {"name", "Contoso"}, {"agent_id", "a"}, {"is_active", true}}});
  for (const Case& c : cases) {
    connections_ = c.connections;
    contacts_ = c.contacts;
    members_ = c.members;
    const std::size_t before = count("GET", "/v1/crm/contacts");
    const auto planned = run([&] { return plan_direct_book(context(), c.intent); });
    EXPECT_EQ(planned ? planned->summary : planned.error(), c.answer) << c.name;
    EXPECT_EQ(count("GET", "/v1/crm/contacts") - before, c.contact_requests) << c.name;
  }
  EXPECT_EQ(count("POST", "/v1/composio/connections"), 4u);  // never asked without a time

  connections_ = calendar;
  const auto planned = run([&] { return plan_direct_book(context(), "book a demo with dana reyes tomorrow at 3pm"); });
  ASSERT_TRUE(planned);
  EXPECT_EQ(protocol::json::to_text(planned->plan),
            R"({"steps":[{"action":"composio_calendar_create_event","params":{"add_meet":true,)"
            R"("attendees":["dana@acme.io"],"description":"Sent with Voro","duration_minutes":30,)"
            R"("start_iso":"2026-03-05T15:00:00-05:00","title":"Acme <> Contoso: Demo"},)"
            R"("description":"Schedule Acme <> Contoso: Demo"}],"requires_confirm":true,"risk_level":"high"})");
  EXPECT_EQ(planned->preview.steps, std::vector<std::string>{"Create \"Acme <> Contoso: Demo\" and invite dana@acme.io"});
  EXPECT_EQ(planned->preview.tz_label, "ET");
  EXPECT_EQ(planned->preview.calendars.at(0).tz_label, "ET");
}

TEST_F(SchedulingTest, SchedulesTheFollowUpOfACall) {
  const std::string long_note(200, 'x');
  const std::string wide_note = [] {
    std::string note;
    for (int i = 0; i < 100; ++i) note += "é";  // two bytes each
    return note;
  }();
  const std::tuple<FollowUpContact, const char*> requests[] = {
      {{" dana@acme.io ", "Dana", " pilot "}, "send a meeting to dana@acme.io about pilot"},
      {{"dana", " Dana Reyes ", std::nullopt}, "send a meeting to Dana Reyes"},
      {{std::nullopt, std::nullopt, "note"}, "Link a contact with an email before scheduling a follow-up meeting."},
      {{"d@x.io", std::nullopt, "   "}, "send a meeting to d@x.io"},
      {{"d@x.io", std::nullopt, long_note}, nullptr},
      {{"d@x.io", std::nullopt, wide_note}, nullptr},
  };
  for (const auto& [who, expected] : requests) {
    const auto request = follow_up_request(who);
    const std::string text = request ? *request : request.error();
    if (expected) {
      EXPECT_EQ(text, expected);
    } else {
      EXPECT_LE(text.size(), std::string("send a meeting to d@x.io about ").size() + 160);
      EXPECT_TRUE(is_valid_utf8(text)) << text;
    }
  }

  testing::ActFixture f;
  connections_ = json::array({{{"id", "c2"}, {"provider", "google_calendar"}, {"status", "active"}}});
  // Planned on a Wednesday: the card is for Thursday, the next weekday, at 10:00.
  const auto golden = voro::testing::contract_case("commands/voro_scheduling_post_call_followup.json", "preview");
  const auto preview = run([&] {
    return schedule_post_call_followup(f.act, f.state_setter(), context(),
                                       {golden.at("args").at("contactEmail"), std::nullopt, std::nullopt});
  });
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(json::parse(protocol::json::to_text(*preview)), golden.at("result"));
  EXPECT_EQ(f.states, std::vector{VoroState::Confirm});
  const TakenAct taken = f.act.take_pending();
  ASSERT_TRUE(taken.pending);
  EXPECT_EQ(taken.pending->summary, "Schedule Call with Dana");
  EXPECT_TRUE(taken.pending->plan.steps.at(0).params.contains("confirmation_id"));

  // An account change while planning: nothing stored, Capturing.
  connections_ = json::array();
  service_.route("POST", "/v1/composio/connections", [&](const net::ServerRequest&) {
    f.act.clear_pending();
    return ServerResponse::json(200, {{"connections", {{{"id", "c2"}, {"provider", "google_calendar"}, {"status", "active"}}}}});
  });
  const auto changed = run([&] {
    return schedule_post_call_followup(f.act, f.state_setter(), context(), {"d@x.io", std::nullopt, std::nullopt});
  });
  EXPECT_EQ(changed.error(), "The account changed while Voro was preparing this action. Start again.");
  EXPECT_EQ(f.states.back(), VoroState::Capturing);
  EXPECT_FALSE(f.act.take_pending().pending);
}

// The scheduling commands as the notch calls them, signed in against the local service. The zone is five hours
// behind UTC all year and has no name of its own, so its label comes from the offset: the golden files' "ET".
class SchedulingPlanCommandsTest : public client::SessionServiceTest, protected ScriptedScheduling {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    serve(service);
    service.route("POST", "/v1/composio/execute", [](const net::ServerRequest&) {
      return ServerResponse::json(200, {{"status", "ok"}, {"message", ""}});
    });
    client::remember_session_token(account_token(system_clock(), std::chrono::hours{1}));
    services::set_enabled({"act_automation", "scheduling_act"});
    probe.app.states.emplace<ask::GatewayHandle>(runtime, client::VoroClient::new_ephemeral(runtime));
    actions::ActionPorts ports;
    ports.clock = &system_clock();
    ASSERT_TRUE(configure(probe.app, std::move(ports)));
    register_act_commands(probe.commands, runtime);
  }
  json answer(const std::string& command, const json& args) {
    const std::string text = probe.call(command, args);
    return text.starts_with("error: ") ? json{{"error", json::parse(text.substr(7))}} : json::parse(text);
  }

  voro::testing::ScopedEnv zone{"TZ", "<-05>5"};
  net::Runtime runtime;
  voro::testing::CommandProbe probe;
};

TEST_F(SchedulingPlanCommandsTest, AProposalAnswersItsGoldenAndAFollowUpIsSentOnConfirm) {
  connections_ = json::array({{{"id", "c1"}, {"provider", "gmail"}, {"status", "active"}},
                              {{"id", "c2"}, {"provider", "google_calendar"}, {"status", "active"}}});
  contacts_ = json::array({contact("Dana", "Reyes", "dana@acme.example", "Acme", "co-1")});
  const auto proposal = voro::testing::contract_case("commands/voro_act_scheduling_continue.json", "proposal");
  EXPECT_EQ(answer("voro_act_scheduling_continue", proposal.at("args")), proposal.at("result"));

  const auto no_address = voro::testing::contract_case("commands/voro_scheduling_post_call_followup.json", "no_address");
  const json refused = {{"error", no_address.at("error")}};
  EXPECT_EQ(answer("voro_scheduling_post_call_followup", no_address.at("args")), refused);
  EXPECT_EQ(probe.call("voro_act_confirm"), R"(error: {"message":"no pending action","retainConfirmation":false})");

  // The card is for the next weekday at 10:00 here.
  const json preview = answer("voro_scheduling_post_call_followup", {{"contactEmail", " dana@acme.example "}});
  ASSERT_EQ(preview.at("calendars").size(), 1u) << preview;
  const std::string start = preview.at("calendars").at(0).at("start_iso");
  ASSERT_TRUE(start.ends_with("T10:00:00-05:00")) << start;
  using namespace std::chrono;
  const sys_days today = floor<days>(system_clock::now() - hours{5});
  int y = 0;
  unsigned m = 0, d = 0;
  ASSERT_EQ(std::sscanf(start.c_str(), "%d-%u-%u", &y, &m, &d), 3);
  const sys_days booked{year{y} / month{m} / day{d}};
  EXPECT_TRUE(booked > today && booked - today <= days{3}) << start;
  EXPECT_NE(weekday{booked}, Saturday);
  EXPECT_NE(weekday{booked}, Sunday);

  // Confirming sends the stored plan's one step to the calendar provider.
  EXPECT_EQ(probe.call("voro_act_confirm"), R"("Calendar invite sent.")");
  const auto executed = service.requests_to("POST", "/v1/composio/execute");
  ASSERT_EQ(executed.size(), 1u);
  json body = json::parse(executed[0].body);
  ASSERT_TRUE(body.at("params").at("confirmation_id").is_string()) << body;
  body["params"].erase("confirmation_id");
  EXPECT_EQ(body, json::parse(R"({"connection_id":"","action":"composio_calendar_create_event","params":{)"
                              R"("add_meet":true,"attendees":["dana@acme.example"],"description":"Sent with Voro",)"
                              R"("duration_minutes":30,"start_iso":")" + start + R"(","title":"Call with Dana",)"
                              R"("tz_offset_minutes":-300}})"));
  EXPECT_EQ(probe.call("voro_act_confirm"), R"(error: {"message":"no pending action","retainConfirmation":false})");
}

}  // namespace
}  // namespace voro::act
