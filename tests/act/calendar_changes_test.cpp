#include "act/calendar_changes.h"

#include <gtest/gtest.h>

#include "act/act_fixture.h"
#include "act/home_calendar.h"
#include "protocol/json/record.h"
#include "support/contract_case.h"
#include "support/fake_voro_service.h"

namespace voro::act {
namespace {

using nlohmann::json;
using net::ServerResponse;

json event(const char* id, std::int64_t start_ms, std::int64_t end_ms, json attendees = json::array(),
           std::optional<const char*> meeting_url = std::nullopt) {
  json value = {{"id", id}, {"title", std::string("Sync ") + id}, {"start_ms", start_ms}, {"end_ms", end_ms},
                {"attendee_count", attendees.size()}, {"attendees", attendees}};
  if (meeting_url) value["meeting_url"] = *meeting_url;
  return value;
}

class CalendarTest : public ::testing::Test {
 protected:
  CalendarTest() {
    service_.route("POST", "/v1/home/calendar", [this](const net::ServerRequest&) {
      return ServerResponse::json(200, {{"connected", connected_}, {"source", "google"}, {"events", events_}});
    });
    service_.route("POST", "/v1/composio/execute", [this](const net::ServerRequest&) {
      return ServerResponse::json(200, {{"status", "ok"}, {"message", execute_message_}});
    });
  }
  SchedulingContext context() {
    return {[this]() -> net::Task<Result<client::VoroClient, client::ClientError>> {
              co_return client::VoroClient::with_session(runtime_, client::VoroClientConfig{service_.base_url()},
                                                         client::SessionStore("token-1", std::nullopt));
            },
            scheduling::ReferenceTime{std::chrono::system_clock::time_point{std::chrono::seconds{1772632800}}, -300},
            "ET"};
  }
  std::vector<json> bodies(const char* path) const {
    std::vector<json> seen;
    for (const auto& request : service_.requests_to("POST", path)) seen.push_back(json::parse(request.body));
    return seen;
  }
  template <class F>
  auto run(F make_task) {
    return runtime_.block_on(std::move(make_task));
  }

  ManualClock clock_;
  net::Runtime runtime_{{.clock = &clock_}};
  voro::testing::FakeVoroService service_;
  bool connected_ = true;
  json events_ = json::array();
  std::string execute_message_;
};

TEST(CalendarCandidates, MapEventsAsTheCardShowsThem) {
  const auto item = [](json value) { return *protocol::json::from_value<protocol::CalendarEventItem>(value); };
  const json people = {{{"name", "  "}, {"email", "dana@acme.io"}, {"organizer", false}},
                       {{"name", " Lee "}, {"email", "Lee Park"}, {"organizer", true}},
                       {{"name", ""}, {"email", " "}, {"organizer", false}}};
  const auto update = update_candidate(item(event("e1", 1772632800123, 1772632800123 + 5459000, people, "")));
  EXPECT_EQ(update.start_iso, "2026-03-04T14:00:00.123+00:00");
  EXPECT_EQ(update.duration_minutes, 90);
  EXPECT_EQ(update.attendee_labels, (std::vector<std::string>{"dana@acme.io", " Lee "}));
  EXPECT_EQ(update.attendee_emails, std::vector<std::string>{"dana@acme.io"});
  EXPECT_TRUE(update.add_meet);

  const std::tuple<std::int64_t, std::int64_t, std::int64_t> spans[] = {
      {0, -60000, 5}, {0, 60000, 5}, {0, 36000000, 480}, {INT64_MIN, INT64_MAX, 480}};
  for (const auto& [start, end, minutes] : spans) {
    EXPECT_EQ(update_candidate(item(event("e", start, end))).duration_minutes, minutes) << start << " " << end;
  }
  EXPECT_EQ(update_candidate(item(event("e", 0, 0))).start_iso, "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(update_candidate(item(event("e", INT64_MAX, INT64_MAX))).start_iso, std::nullopt);
  EXPECT_FALSE(update_candidate(item(event("e", 0, 0))).add_meet);
  EXPECT_EQ(delete_candidate(item(event("e", 0, 1, people))).attendees,
            (std::vector<std::string>{"dana@acme.io", " Lee "}));
}

TEST_F(CalendarTest, ListsTheMatchingEventsToCancelOrMove) {
  events_ = json::array({event("e1", 1772632800000, 1772634600000), event("e2", 1772719200000, 1772721000000)});
  const auto cancel = run([&] { return plan_calendar_delete(context(), "cancel my meeting with Acme"); });
  ASSERT_TRUE(cancel) << cancel.error();
  EXPECT_EQ(cancel->summary, "Which event should I cancel?");
  EXPECT_EQ(cancel->calendar_delete->candidates.size(), 2u);
  EXPECT_FALSE(cancel->tz_label);
  EXPECT_EQ(bodies("/v1/home/calendar").back(), json::parse(R"({"tz_offset_minutes":-300,"horizon_days":30,"query":"acme"})"));

  events_ = json::array();
  const auto move = run([&] { return plan_calendar_update(context(), "move my meeting to friday 3pm"); });
  ASSERT_TRUE(move);
  EXPECT_EQ(move->summary, "No upcoming events match \"\".");
  EXPECT_EQ(move->tz_label, "ET");
  EXPECT_TRUE(move->calendar_update->requested_start_iso);
  EXPECT_FALSE(bodies("/v1/home/calendar").back().contains("query"));

  connected_ = false;
  events_ = json::array({event("e1", 0, 1)});
  EXPECT_EQ(run([&] { return plan_calendar_delete(context(), "cancel acme"); }).error(),
            "Connect Google Calendar in Settings → Agents to manage meetings.");
}

TEST_F(CalendarTest, ChangesTheChosenEventAtOnceAndLogsIt) {
  testing::ActFixture f;
  execute_message_ = "";
  const auto cancelled = run([&] {
    return change_calendar_event(f.act, f.state_setter(), context(), nullptr, false, {" e1 ", "  Sync  ", {}, {}, {}, {}});
  });
  EXPECT_EQ(*cancelled, "Meeting cancelled.");
  EXPECT_EQ(bodies("/v1/composio/execute").back().at("params"),
            json::parse(R"({"event_id":" e1 ","tz_offset_minutes":-300})"));
  EXPECT_EQ(f.audit_lines().back().at("summary"), "Cancel Sync");

  const auto moved = run([&] {
    return change_calendar_event(f.act, f.state_setter(), context(), nullptr, true,
                                 {"e2", std::nullopt, " 2026-03-06T15:00:00Z ", 0,
                                  std::vector<std::string>{"Dana <Dana@Acme.io>", "nobody"}, false});
  });
  EXPECT_EQ(*moved, "Meeting updated.");
  EXPECT_EQ(bodies("/v1/composio/execute").back().at("params"),
            json::parse(R"({"event_id":"e2","start_iso":"2026-03-06T15:00:00-05:00","tz_offset_minutes":-300,)"
                        R"("attendees":["dana@acme.io"],"add_meet":false})"));
  EXPECT_EQ(f.audit_lines().back().at("summary"), "Update the meeting");
  EXPECT_EQ(f.states, (std::vector{VoroState::Capturing, VoroState::Capturing}));

  const std::size_t sent = bodies("/v1/composio/execute").size();
  EXPECT_EQ(run([&] {
              return change_calendar_event(f.act, f.state_setter(), context(), nullptr, false, {"  ", {}, {}, {}, {}, {}});
            }).error(),
            "Missing event id for the selected meeting.");
  EXPECT_EQ(bodies("/v1/composio/execute").size(), sent);

  // The change was made; a log that cannot be written is said beside the result.
  f.break_audit_log();
  EXPECT_EQ(*run([&] {
              return change_calendar_event(f.act, f.state_setter(), context(), nullptr, false, {"e3", {}, {}, {}, {}, {}});
            }),
            "Meeting cancelled.\nVoro completed the action but couldn't save its local action log.");
}

TEST(CalendarDraft, ChecksTheEventAndStoresItForConfirmation) {
  const auto draft = [](json value) { return *protocol::json::from_value<CalendarDraftRequest>(value); };
  std::vector<std::string> ten(10, "a@b.co");
  std::vector<std::string> eleven(11, "a@b.co");
  std::vector<std::string> blank_and_ten = ten;
  blank_and_ten.push_back(" ");
  const std::tuple<json, const char*> cases[] = {
      {{{"title", " "}, {"startIso", "2026-03-02T15:00:00Z"}, {"durationMinutes", 30}},
       "Add an event title before reviewing it."},
      {{{"title", "Sync"}, {"startIso", "2026-03-02T15:00:00"}, {"durationMinutes", 30}},
       "Choose a valid event start time."},
      {{{"title", "Sync"}, {"startIso", "2026-03-02T15:00:00Z"}, {"durationMinutes", 30}, {"attendees", {"nobody"}}},
       "Add a valid invitee email (for example, name@company.com)."},
      {{{"title", "Sync"}, {"startIso", "2026-03-02T15:00:00Z"}, {"durationMinutes", 30}, {"attendees", eleven}},
       "Voro supports up to 10 invitees on one event."},
      {{{"title", "Sync"}, {"startIso", "2026-03-02T15:00:00Z"}, {"durationMinutes", 30}, {"attendees", blank_and_ten}},
       "Create Sync"},
      {{{"title", "Sync"}, {"startIso", " 2026-03-02T15:00:00-05:00 "}, {"durationMinutes", 0}}, "Create Sync"},
  };
  for (const auto& [args, answer] : cases) {
    testing::ActFixture f;
    const auto preview = open_calendar_draft(f.act, f.state_setter(), draft(args));
    EXPECT_EQ(preview ? preview->summary : preview.error(), answer) << args.dump();
    EXPECT_EQ(f.act.take_pending().pending.has_value(), preview.ok()) << args.dump();
  }

  testing::ActFixture f;
  ASSERT_TRUE(open_calendar_draft(f.act, f.state_setter(),
                                  draft({{"title", std::string(250, 't')}, {"startIso", " 2026-03-02T15:00:00-05:00 "},
                                         {"durationMinutes", 1000}, {"attendees", {"", "  "}}, {"addMeet", true},
                                         {"description", "  notes "}, {"location", " "}})));
  const TakenAct taken = f.act.take_pending();
  ASSERT_TRUE(taken.pending);
  EXPECT_EQ(taken.pending->origin, PendingOrigin::kCalendarDraft);
  json params = taken.pending->plan.steps.at(0).params;
  params.erase("confirmation_id");
  EXPECT_EQ(params, json({{"title", std::string(200, 't')}, {"start_iso", "2026-03-02T15:00:00-05:00"},
                          {"duration_minutes", 480}, {"attendees", json::array()}, {"add_meet", false},
                          {"start_is_absolute", true}, {"description", "notes"}}));
  EXPECT_EQ(f.states, std::vector{VoroState::Confirm});
  EXPECT_FALSE(protocol::json::from_value<CalendarDraftRequest>(json{{"title", "x"}, {"startIso", "y"}}));
  EXPECT_TRUE(protocol::json::from_value<CalendarDraftRequest>(json::parse(R"(["x","y",5])")));
}

TEST_F(CalendarTest, HandsTheHomeCalendarOnInCamelCase) {
  events_ = json::array({event("e1", 1, 2, {{{"name", ""}, {"email", ""}, {"organizer", true}}}, "https://meet.google.com/x")});
  const auto week = run([&] { return home_calendar_google(runtime_, context().clients, -300); });
  ASSERT_TRUE(week);
  EXPECT_EQ(json::parse(protocol::json::to_text(*week)),
            voro::testing::contract_case("commands/home_calendar_google.json", "week").at("result"));
  EXPECT_FALSE(json::parse(protocol::json::to_text(*week)).at("events").at(0).contains("location"));
  EXPECT_EQ(bodies("/v1/home/calendar").back(), json::parse(R"({"tz_offset_minutes":-300,"horizon_days":7})"));
  connected_ = false;
  EXPECT_EQ(json::parse(protocol::json::to_text(*run([&] { return home_calendar_google(runtime_, context().clients, 0); }))),
            voro::testing::contract_case("commands/home_calendar_google.json", "not_connected").at("result"));
  connected_ = true;
  events_ = json::array({event("evt-acme", 1772564400000, 1772566200000,
                               {{{"name", "Riley Rep"}, {"email", "riley@voro.test"}, {"organizer", true}},
                                {{"name", "Dana Reyes"}, {"email", "dana@acme.io"}, {"organizer", false}}},
                               "https://meet.example/acme")});
  EXPECT_EQ(json::parse(protocol::json::to_text(*run([&] { return home_calendar_google(runtime_, context().clients, -300); }))),
            voro::testing::contract_case("commands/home_calendar_google.json", "acme_today").at("result"));
}

}  // namespace
}  // namespace voro::act
