// After the proposal card: the e-mail goes out and is registered, replies come back as cards, a time is chosen
// and booked.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <tuple>

#include "act/act_commands.h"
#include "act/provider_outcome.h"
#include "act/provider_results.h"
#include "act/scheduling_replies.h"
#include "act/scheduling_send.h"
#include "ask/gateway.h"
#include "protocol/json/record.h"
#include "scheduling/proposal_email.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"
#include "support/execute_outcomes.h"
#include "support/temp_dir.h"

namespace voro::act {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

json as_json(const auto& record) { return json::parse(protocol::json::to_text(record)); }

json with(json value, const json& fields) {
  value.update(fields);
  return value;
}

TEST(SchedulingSend, GmailIdsComeFromTheFirstPlaceThatHoldsThem) {
  struct Case {
    const char* message;
    std::optional<const char*> thread;
    std::optional<const char*> id;
  };
  const Case cases[] = {
      {R"({"threadId":"t1","id":"m1"})", "t1", "m1"},
      {R"({"thread_id":"t2","message_id":"m2"})", "t2", "m2"},
      {R"({"data":{"threadId":"t3","id":"m3"}})", "t3", "m3"},
      {R"({"threadId":null,"thread_id":"t4","id":7,"message_id":"m4"})", std::nullopt, std::nullopt},
      {R"({"threadId":"","data":{"id":"m5"}})", "", "m5"},
      {R"(["threadId","t6"])", std::nullopt, std::nullopt},
      {"Email sent.", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const GmailIds ids = extract_gmail_ids(c.message);
    EXPECT_EQ(ids.thread_id, c.thread ? std::optional<std::string>(*c.thread) : std::nullopt) << c.message;
    EXPECT_EQ(ids.message_id, c.id ? std::optional<std::string>(*c.id) : std::nullopt) << c.message;
  }
}

TEST(SchedulingSend, TheRegistrationLeavesOutWhatIsAbsent) {
  ProposalToSend proposal{"Acme <> Northwind: Demo", "Hi Dana", " Dana@Acme.io", "Dana", std::nullopt, "k1",
                          std::nullopt, {}, 0, {}, std::nullopt, std::nullopt};
  EXPECT_EQ(as_json(proposal_registration(proposal, {})),
            json::parse(R"({"contact_id":"k1","recipient_email":" Dana@Acme.io","recipient_name":"Dana",
                            "subject":"Acme <> Northwind: Demo","body":"Hi Dana","proposed_slots":[],
                            "duration_minutes":0,"internal_team":[],"style":"default"})"));
  proposal.style = protocol::SchedulingProposalStyle::kThisWeek;
  proposal.tz_offset_minutes = -300;
  const json full = as_json(proposal_registration(proposal, {"t1", "m1"}));
  EXPECT_EQ(full.at("gmail_thread_id"), "t1");
  EXPECT_EQ(full.at("gmail_message_id"), "m1");
  EXPECT_EQ(full.at("tz_offset_minutes"), -300);
  EXPECT_EQ(full.at("style"), "this_week");
}

TEST(SchedulingBook, ThePlanInvitesTheRecipientAndTheRequiredMembersOnce) {
  const std::vector<protocol::SchedulingTeamMember> team = {
      {"u1", "Dana", "DANA@acme.io", true},   // the recipient again, in other letters
      {"u2", "Ben", "ben@nw.io", false},      // not required
      {"u3", "Ada", "", true},                // no address
      {"u4", "Kim", "Kim@nw.io", true},
      {"u5", "Kim again", "kim@NW.io", true},
  };
  EXPECT_EQ(booking_attendees("dana@acme.io", team), (std::vector<std::string>{"dana@acme.io", "Kim@nw.io"}));

  const SlotToBook slot{"p1", " Acme demo ", "2026-03-10T10:00:00Z", -15, "dana@acme.io", team, true};
  EXPECT_EQ(as_json(booking_plan(slot, scheduling::fixed_offset(-300))),
            json::parse(R"({"steps":[{"action":"composio_calendar_create_event",
      "params":{"add_meet":true,"attendees":["dana@acme.io","Kim@nw.io"],"description":"Sent with Voro",
                "duration_minutes":-15,"start_iso":"2026-03-10T10:00:00-05:00","title":" Acme demo "},
      "description":"Book  Acme demo "}],"requires_confirm":true,"risk_level":"high"})"));
}

// Each slot of a proposal is labelled in the offset its booking is made in, also for slots after the clocks change:
// the e-mail tells the customer the time the calendar holds.
TEST(SchedulingBook, EachSlotIsLabelledInTheOffsetItIsBookedIn) {
  struct Row {
    const char* zone;
    std::chrono::sys_days today;
    const char* tz_label;    // today's, as the proposal was built
    const char* start;       // as the service offers it
    const char* slot_label;  // the zone the e-mail names for it
    const char* booked;
  };
  using std::chrono::year;
  const auto march = std::chrono::sys_days{year{2027} / 3 / 20};
  const auto january = std::chrono::sys_days{year{2027} / 1 / 20};
  const Row rows[] = {
      {"America/Santiago", march, "UTC-3", "2027-04-02T10:00:00Z", "UTC-3", "2027-04-02T10:00:00-03:00"},
      {"America/Santiago", march, "UTC-3", "2027-04-05T10:00:00Z", "UTC-4", "2027-04-05T10:00:00-04:00"},
      // A start with an offset of its own keeps it, and the label names it.
      {"America/Santiago", march, "UTC-3", "2027-04-05T10:00:00-03:00", "UTC-3", "2027-04-05T10:00:00-03:00"},
      {"Australia/Adelaide", march, "ACDT", "2027-04-02T10:00:00Z", "ACDT (UTC+10:30)", "2027-04-02T10:00:00+10:30"},
      {"Australia/Adelaide", march, "ACDT", "2027-04-05T10:00:00Z", "ACST (UTC+9:30)", "2027-04-05T10:00:00+09:30"},
      {"Pacific/Chatham", march, "UTC+13:45", "2027-04-02T10:00:00Z", "UTC+13:45", "2027-04-02T10:00:00+13:45"},
      {"Pacific/Chatham", march, "UTC+13:45", "2027-04-05T10:00:00Z", "UTC+12:45", "2027-04-05T10:00:00+12:45"},
      {"Africa/Casablanca", january, "UTC+1", "2027-02-20T10:00:00Z", "UTC", "2027-02-20T10:00:00Z"},
      {"Asia/Tehran", march, "UTC+3:30", "2027-04-05T10:00:00Z", "UTC+3:30", "2027-04-05T10:00:00+03:30"},
      {"Pacific/Auckland", march, "NZDT", "2027-04-02T10:00:00Z", "NZDT (UTC+13)", "2027-04-02T10:00:00+13:00"},
      {"Pacific/Auckland", march, "NZDT", "2027-04-05T10:00:00Z", "NZST (UTC+12)", "2027-04-05T10:00:00+12:00"},
      {"Australia/Lord_Howe", march, "UTC+11", "2027-04-05T10:00:00Z", "UTC+10:30", "2027-04-05T10:00:00+10:30"},
      {"Europe/Dublin", march, "GMT", "2027-03-25T10:00:00Z", "GMT", "2027-03-25T10:00:00Z"},
      {"Europe/Dublin", march, "GMT", "2027-04-02T10:00:00Z", "IST (UTC+1)", "2027-04-02T10:00:00+01:00"},
  };
  for (const auto& row : rows) {
    voro::testing::ScopedTimeZone zone(row.zone);
    const auto now = row.today + 12h;
    const scheduling::ReferenceTime reference{now, scheduling::local_utc_offset_minutes(now),
                                              scheduling::local_utc_offset_minutes, scheduling::local_zone_name};
    // The service names every slot in one offset, whatever the slot's date.
    std::vector<protocol::ProposedSlot> slots{{row.start, row.start, "10:00 AM UTC-3"}};
    scheduling::normalize_slot_labels(slots, row.tz_label, reference);
    EXPECT_EQ(slots[0].label, fmt::format("10:00 AM {}", row.slot_label)) << row.zone << " " << row.start;
    const SlotToBook slot{"p1", "Demo", slots[0].start_iso, 30, "dana@acme.io", {}, true};
    EXPECT_EQ(booking_plan(slot, scheduling::offsets_of(reference)).steps[0].params.at("start_iso"), row.booked)
        << row.zone << " " << row.start;
  }
}

TEST(SchedulingReplies, CardsFromRepliesProposalsAndSelections) {
  const json slots = {{{"start_iso", "2026-03-10T15:00:00Z"}, {"end_iso", "2026-03-10T15:30:00Z"}, {"label", "Tue"}}};
  const auto reply = [&](json fields) {
    json value = {{"proposal_id", "p1"}, {"recipient_name", "Dana"}, {"reply_snippet", "Tuesday works"},
                  {"ambiguous", true}, {"duration_minutes", 30}, {"recipient_email", "dana@acme.io"},
                  {"proposed_slots", slots}, {"internal_team", json::array()}, {"calendar_checked", false},
                  {"calendar_conflict", false}, {"alternative_slots", json::array()}};
    return *protocol::json::from_value<protocol::SchedulingReplyNotification>(with(value, fields));
  };
  const auto proposal = [&](json fields) {
    json value = {{"id", "p2"}, {"recipient_email", "dana@acme.io"}, {"recipient_name", "Dana"},
                  {"subject", "Demo"}, {"body", "Hi"}, {"proposed_slots", slots}, {"duration_minutes", 30},
                  {"internal_team", json::array()}, {"status", "replied"}, {"created_at", "2026-03-01T00:00:00Z"},
                  {"calendar_checked", true}, {"calendar_conflict", false}, {"alternative_slots", json::array()}};
    return *protocol::json::from_value<protocol::SchedulingProposalResponse>(with(value, fields));
  };
  const scheduling::ZoneRules utc{scheduling::fixed_offset(0)};
  struct Case {
    const char* name;
    SchedulingReplyPreview preview;
    const char* title;
    bool ambiguous;
    json slot_index;
    const char* snippet;
  };
  const Case cases[] = {
      {"reply with an empty subject", notification_reply_preview(reply({{"subject", ""}, {"slot_index", 0}}), utc), "",
       true, 0, "Tuesday works"},
      {"reply without a subject", notification_reply_preview(reply({{"company_name", "Acme"}}), utc),
       "Acme <> Voro: Intro", true, nullptr, "Tuesday works"},
      {"replied, blank subject, nothing chosen",
       proposal_to_reply_preview(proposal({{"subject", "  "}, {"company_name", "Acme"}}), utc), "Acme <> Voro: Intro",
       true, nullptr, ""},
      {"replied with a chosen start",
       proposal_to_reply_preview(proposal({{"selected_start_iso", "2026-03-10T15:00:00Z"}, {"reply_snippet", "ok"}}),
                                 utc),
       "Demo", false, nullptr, "ok"},
      {"replied with a chosen slot", proposal_to_reply_preview(proposal({{"selected_slot_index", 0}}), utc), "Demo",
       false, 0, ""},
      {"selected", selected_slot_preview(proposal({{"selected_slot_index", 0}}), utc), "Call with Dana", false, 0, ""},
  };
  for (const Case& c : cases) {
    const json card = as_json(c.preview);
    EXPECT_EQ(card.size(), 16u) << c.name;
    EXPECT_EQ(card.at("title"), c.title) << c.name;
    EXPECT_EQ(card.at("ambiguous"), c.ambiguous) << c.name;
    EXPECT_EQ(card.at("slot_index"), c.slot_index) << c.name;
    EXPECT_EQ(card.at("reply_snippet"), c.snippet) << c.name;
    EXPECT_EQ(card.at("slots"), slots) << c.name;
  }
}

// The commands as the notch calls them, against the local service.
class SchedulingCommandsTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    client::SessionStore session(account_token(system_clock(), 3600s), std::nullopt);
    probe.app.states.emplace<ask::GatewayHandle>(runtime,
                                                 client::VoroClient::with_session(runtime, {}, std::move(session)));
    register_act_commands(probe.commands, runtime);
  }
  std::vector<std::string> requests() const {
    std::vector<std::string> seen;
    for (const auto& request : service.requests()) seen.push_back(request.method + " " + request.path);
    return seen;
  }

  net::Runtime runtime;
  voro::testing::CommandProbe probe;
};

const json kSend = {{"subject", "Demo"}, {"body", "Hi Dana"}, {"recipientEmail", "dana@acme.io"},
                    {"recipientName", "Dana"}, {"proposedSlots", json::array()}, {"durationMinutes", 30},
                    {"internalTeam", json::array()}};

TEST_F(SchedulingCommandsTest, WithTheFlagOffNothingIsAsked) {
  EXPECT_EQ(probe.call("scheduling_list_waiting"), "[]");
  EXPECT_EQ(probe.call("scheduling_list_replied"), "[]");
  const std::string refused = "error: \"feature `scheduling_act` is not enabled for this team\"";
  EXPECT_EQ(probe.call("voro_scheduling_check_replies"), refused);
  EXPECT_EQ(probe.call("voro_scheduling_select_slot", json{{"proposalId", "p1"}, {"slotIndex", 0}}), refused);
  EXPECT_EQ(probe.call("voro_act_scheduling_send", kSend), refused);
  EXPECT_EQ(probe.call("voro_act_scheduling_book",
                       json{{"proposalId", "p1"}, {"title", "Demo"}, {"startIso", "2026-03-10T10:00:00Z"},
                            {"durationMinutes", 30}, {"recipientEmail", "dana@acme.io"},
                            {"internalTeam", json::array()}, {"addMeet", true}}),
            refused);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(SchedulingCommandsTest, SendsRegistersAndFollowsTheReplies) {
  services::set_enabled({"scheduling_act"});
  // Arguments that do not read are refused before any request.
  json bad = kSend;
  bad["style"] = "This_Week";
  EXPECT_TRUE(probe.call("voro_act_scheduling_send", bad).starts_with("error: "));
  bad = kSend;
  bad["tzOffsetMinutes"] = 1.5;
  EXPECT_TRUE(probe.call("voro_act_scheduling_send", bad).starts_with("error: "));
  bad = kSend;
  bad["internalTeam"] = json::array({json::array({"u1", "Ada"})});
  EXPECT_TRUE(probe.call("voro_act_scheduling_send", bad).starts_with("error: "));
  EXPECT_TRUE(
      probe.call("voro_scheduling_select_slot", json{{"proposalId", "p1"}, {"slotIndex", -1}}).starts_with("error: "));
  EXPECT_TRUE(service.requests().empty());

  service.script_json("POST", "/v1/composio/connections", 200,
                      {{"connections", {{{"id", "cal"}, {"provider", "google_calendar"}, {"status", "active"}},
                                        {{"id", "G"}, {"provider", "Gmail"}, {"status", "active"}},
                                        {{"id", "gm-1"}, {"provider", "gmail"}, {"status", "failed"}}}}});
  service.script_json("POST", "/v1/composio/execute", 200,
                      {{"status", "ok"}, {"message", R"({"data":{"threadId":"t-9","id":"m-9"}})"}});
  service.script_json("POST", "/v1/scheduling/proposals", 200, {{"unused", true}});
  // An answer that does not read as a proposal is an error, although the e-mail is out.
  EXPECT_EQ(probe.call("voro_act_scheduling_send", kSend), "error: \"http: error decoding response body\"");
  EXPECT_EQ(requests(), (std::vector<std::string>{"POST /v1/composio/connections", "POST /v1/composio/execute",
                                                  "POST /v1/scheduling/proposals"}));
  const auto executed = json::parse(service.requests_to("POST", "/v1/composio/execute").at(0).body);
  EXPECT_EQ(executed.at("connection_id"), "gm-1");
  EXPECT_EQ(executed.at("params"), json::parse(R"({"to":"dana@acme.io","subject":"Demo","body":"Hi Dana"})"));
  const auto registered = json::parse(service.requests_to("POST", "/v1/scheduling/proposals").at(0).body);
  EXPECT_EQ(registered.at("gmail_thread_id"), "t-9");
  EXPECT_EQ(registered.at("gmail_message_id"), "m-9");

  // The reply the shared fixture shows, as the service notifies it, then two more.
  const json card = voro::testing::contract_case("events/scheduling-reply.json", "first_reply").at("payload");
  json notification = with(card, {{"proposed_slots", card.at("slots")}, {"subject", nullptr}});
  for (const char* key : {"slots", "title"}) notification.erase(key);
  json three = json::array();
  for (const char* id : {"prop-1", "p2", "p3"}) three.push_back(with(notification, {{"proposal_id", id}}));
  service.script_json("POST", "/v1/scheduling/check-replies", 200, {{"connected", true}, {"notifications", three}});
  const json cards = json::parse(probe.call("voro_scheduling_check_replies"));
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0], card);
  EXPECT_EQ(cards[2].at("proposal_id"), "p3");
  const auto sent = probe.events->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, kSchedulingReplyEvent);
  EXPECT_EQ(json::parse(sent[0].payload), card);
  EXPECT_EQ(json::parse(service.requests_to("POST", "/v1/scheduling/check-replies").at(0).body), json::object());

  // No notifications at all: no cards and no event.
  service.script_json("POST", "/v1/scheduling/check-replies", 200, {{"connected", false}});
  EXPECT_EQ(probe.call("voro_scheduling_check_replies"), "[]");
  EXPECT_EQ(probe.events->sent().size(), 1u);
}

// A proposal whose e-mail went out, or was taken by the provider and not confirmed, is registered, so its reply is
// watched and the user is not led to send it again (the pending one is told as pending); one whose send failed or
// was kept as a draft is not, as the shared table of execute answers says.
TEST_F(SchedulingCommandsTest, RegistersAProposalWhoseSendIsDoneOrPending) {
  services::set_enabled({"scheduling_act"});
  service.route("POST", "/v1/composio/connections", [](const net::ServerRequest&) {
    return net::ServerResponse::json(200,
                                     {{"connections", {{{"id", "gm-1"}, {"provider", "gmail"}, {"status", "ok"}}}}});
  });
  service.route("POST", "/v1/scheduling/proposals", [](const net::ServerRequest&) {
    return net::ServerResponse::json(
        200, {{"id", "p1"}, {"recipient_email", "dana@acme.io"}, {"recipient_name", "Dana"}, {"subject", "Demo"},
              {"body", "Hi Dana"}, {"proposed_slots", json::array()}, {"duration_minutes", 30},
              {"internal_team", json::array()}, {"status", "sent"}, {"created_at", "2026-03-01T00:00:00Z"},
              {"calendar_checked", false}, {"calendar_conflict", false}, {"alternative_slots", json::array()}});
  });
  std::size_t registered = 0;
  for (const auto& row : voro::testing::kGmailSendOutcomes) {
    service.script_json("POST", "/v1/composio/execute", 200, json::parse(row.answer));
    const std::string answer = probe.call("voro_act_scheduling_send", kSend);
    const bool sent = row.outcome == ProviderOutcome::kDone || row.outcome == ProviderOutcome::kPending;
    registered += sent ? 1 : 0;
    EXPECT_EQ(service.requests_to("POST", "/v1/scheduling/proposals").size(), registered) << row.answer;
    switch (row.outcome) {
      case ProviderOutcome::kDone:
        EXPECT_EQ(answer, json(std::string(kProposalSentText)).dump()) << row.answer;
        break;
      case ProviderOutcome::kPending:
        EXPECT_EQ(answer, json(std::string(kProposalPendingText)).dump()) << row.answer;
        EXPECT_TRUE(is_pending_text(kProposalPendingText));
        break;
      case ProviderOutcome::kDraft:
        EXPECT_EQ(answer, "error: " + json(std::string(kSavedAsDraft)).dump()) << row.answer;
        break;
      case ProviderOutcome::kFailed:
        EXPECT_EQ(answer, "error: " + json(failed_step_text("composio_gmail_send", row.reason)).dump()) << row.answer;
        break;
    }
  }
  // The provider's ids travel with the registration, also when the status is a word nothing here knows.
  service.script_json("POST", "/v1/composio/execute", 200, json::parse(voro::testing::kGmailSendOutcomes[4].answer));
  probe.call("voro_act_scheduling_send", kSend);
  const json registration = json::parse(service.requests_to("POST", "/v1/scheduling/proposals").back().body);
  EXPECT_EQ(registration.at("gmail_message_id"), "m1");
  EXPECT_EQ(registration.at("gmail_thread_id"), "t1");
}

TEST_F(SchedulingCommandsTest, BooksTheChosenTimeAndMarksTheProposal) {
  services::set_enabled({"scheduling_act"});
  service.script_json("POST", "/v1/composio/execute", 200, {{"status", "ok"}, {"message", "Event created."}});
  const json proposal = {{"id", "p/1"}, {"recipient_email", "dana@acme.io"}, {"recipient_name", "Dana"},
                         {"subject", "Demo"}, {"body", "Hi"}, {"proposed_slots", json::array()},
                         {"duration_minutes", 30}, {"internal_team", json::array()}, {"status", "booked"},
                         {"created_at", "2026-03-01T00:00:00Z"}, {"calendar_checked", false},
                         {"calendar_conflict", false}, {"alternative_slots", json::array()}};
  service.script_json("POST", "/v1/scheduling/proposals/p%2F1/booked", 200, proposal);
  const std::string answer = probe.call(
      "voro_act_scheduling_book",
      json{{"proposalId", "p/1"}, {"title", "Demo"}, {"startIso", "2026-03-10T10:00:00Z"}, {"durationMinutes", 30},
           {"recipientEmail", "dana@acme.io"}, {"internalTeam", json::array()}, {"addMeet", true}});
  EXPECT_FALSE(answer.starts_with("error")) << answer;
  const auto marked = service.requests_to("POST", "/v1/scheduling/proposals/p%2F1/booked");
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].body, R"({"calendar_event_id":null})");
  const auto step = json::parse(service.requests_to("POST", "/v1/composio/execute").at(0).body);
  EXPECT_EQ(step.at("action"), "composio_calendar_create_event");
  EXPECT_EQ(step.at("params").at("description"), "Sent with Voro");

  // A booking Google Calendar took without confirming it is marked, so it is not booked twice, and told as pending.
  service.script_json("POST", "/v1/composio/execute", 200, {{"status", "scheduled"}, {"message", ""}});
  service.script_json("POST", "/v1/scheduling/proposals/p%2F1/booked", 200, proposal);
  const std::string pending = probe.call(
      "voro_act_scheduling_book",
      json{{"proposalId", "p/1"}, {"title", "Demo"}, {"startIso", "2026-03-10T10:00:00Z"}, {"durationMinutes", 30},
           {"recipientEmail", "dana@acme.io"}, {"internalTeam", json::array()}, {"addMeet", true}});
  EXPECT_EQ(pending, json("Google Calendar hasn't confirmed this yet. Check it before trying again.").dump());
  EXPECT_EQ(service.requests_to("POST", "/v1/scheduling/proposals/p%2F1/booked").size(), 2u);

  // The chosen time is booked in the offset of its own date, whatever the season today: St John's moves from
  // -3:30 to -2:30.
  const voro::testing::ScopedTimeZone st_johns("America/St_Johns");
  const std::tuple<const char*, const char*, int> seasons[] = {
      {"2027-07-15T09:30:00Z", "2027-07-15T09:30:00-02:30", -150},
      {"2027-01-15T09:30:00Z", "2027-01-15T09:30:00-03:30", -210},
  };
  for (const auto& [chosen, booked, offset] : seasons) {
    service.script_json("POST", "/v1/composio/execute", 200, {{"status", "ok"}, {"message", "Event created."}});
    service.script_json("POST", "/v1/scheduling/proposals/p%2F1/booked", 200, proposal);
    (void)probe.call("voro_act_scheduling_book",
                     json{{"proposalId", "p/1"}, {"title", "Demo"}, {"startIso", chosen}, {"durationMinutes", 30},
                          {"recipientEmail", "dana@acme.io"}, {"internalTeam", json::array()}, {"addMeet", true}});
    const auto params = json::parse(service.requests_to("POST", "/v1/composio/execute").back().body).at("params");
    EXPECT_EQ(params.at("start_iso"), booked);
    EXPECT_EQ(params.at("tz_offset_minutes"), offset) << chosen;
  }

  // The replied list as the shared fixture shows it.
  const json replied = voro::testing::contract_case("commands/scheduling_list_replied.json", "conflict").at("result");
  json stored = with(replied[0], {{"id", "prop-1"}, {"subject", replied[0].at("title")},
                                  {"proposed_slots", replied[0].at("slots")}, {"selected_slot_index", 0},
                                  {"body", "Hi"}, {"status", "replied"}, {"created_at", "2026-03-01T00:00:00Z"}});
  for (const char* key : {"proposal_id", "title", "slots", "slot_index", "ambiguous"}) stored.erase(key);
  service.script_json("GET", "/v1/scheduling/proposals/replied", 200, json::array({stored}));
  EXPECT_EQ(json::parse(probe.call("scheduling_list_replied")), replied);

  // The waiting list is written back as received, without absent optional keys.
  service.script_json("GET", "/v1/scheduling/proposals", 200, json::array({proposal}));
  EXPECT_EQ(json::parse(probe.call("scheduling_list_waiting")), json::array({proposal}));
  service.script_json("POST", "/v1/scheduling/proposals/p%2F1/select-slot", 200,
                      with(proposal, {{"selected_slot_index", 1}}));
  const json chosen = json::parse(probe.call("voro_scheduling_select_slot", json{{"proposalId", "p/1"}, {"slotIndex", 1}}));
  EXPECT_EQ(chosen.at("title"), "Call with Dana");
  EXPECT_EQ(chosen.at("slot_index"), 1);
  EXPECT_EQ(service.requests_to("POST", "/v1/scheduling/proposals/p%2F1/select-slot").at(0).body,
            R"({"slot_index":1})");
}

// A replied proposal is booked at the instant its e-mail told the recipient, whichever zone the user books from:
// the offset its label states, else the proposer's offset when the proposal was written in another zone, else the
// local zone at the slot's own date. The card's chosen start is what the page books when its form is untouched.
TEST_F(SchedulingCommandsTest, TheChosenTimeIsBookedAtTheInstantTheRecipientWasTold) {
  services::set_enabled({"scheduling_act"});
  struct Row {
    const char* zone;  // where the user books
    std::optional<int> proposal_offset;
    const char* made_at;
    const char* start;  // as the service stored it
    const char* label;  // as the e-mail showed it
    const char* booked;
  };
  const Row rows[] = {
      // Written in UTC and booked in New York after its clocks went forward.
      {"America/New_York", 0, "2027-03-09T12:00:00Z", "2027-03-16T14:00:00Z", "Tue, Mar 16, 14:00 UTC",
       "2027-03-16T10:00:00-04:00"},
      // Written in New York in winter for a summer date: the zone's own offset that day, as the label said.
      {"America/New_York", -300, "2027-03-09T15:00:00Z", "2027-03-16T10:00:00Z", "Tue, Mar 16, 10:00 AM EDT",
       "2027-03-16T10:00:00-04:00"},
      // Written in Berlin, booked in New York: the label names no offset, the proposal's offset stands.
      {"America/New_York", 60, "2027-01-10T09:00:00Z", "2027-01-20T10:00:00Z", "Wed, Jan 20, 10:00 AM CET",
       "2027-01-20T04:00:00-05:00"},
      {"Europe/Berlin", 60, "2027-03-20T10:00:00Z", "2027-03-30T10:00:00Z", "Tue, Mar 30, 10:00 AM CEST",
       "2027-03-30T10:00:00+02:00"},
      // The label's stated offset wins over the proposal's offset of another season.
      {"Europe/Berlin", -180, "2027-03-20T12:00:00Z", "2027-04-05T10:00:00Z", "Mon, Apr 5, 10:00 AM UTC-4",
       "2027-04-05T16:00:00+02:00"},
      // Sydney on both sides of its April change, then a proposal written in New York.
      {"Australia/Sydney", 660, "2027-03-20T00:00:00Z", "2027-04-06T10:00:00Z", "Tue, Apr 6, 10:00 AM AEST",
       "2027-04-06T10:00:00+10:00"},
      {"Australia/Sydney", 660, "2027-03-20T00:00:00Z", "2027-04-02T10:00:00Z", "Fri, Apr 2, 10:00 AM UTC+11",
       "2027-04-02T10:00:00+11:00"},
      {"Australia/Sydney", -240, "2027-03-20T14:00:00Z", "2027-04-06T10:00:00Z", "Tue, Apr 6, 10:00 AM EDT",
       "2027-04-07T00:00:00+10:00"},
      {"America/Asuncion", 0, "2027-04-01T12:00:00Z", "2027-04-06T14:00:00Z", "Tomorrow 14:00 UTC",
       "2027-04-06T11:00:00-03:00"},
      // Half-hour offsets: booked in Adelaide after its April change, and written there in its summer.
      {"Australia/Adelaide", 0, "2027-04-01T12:00:00Z", "2027-04-06T14:00:00Z", "Tue, Apr 6, 14:00 UTC",
       "2027-04-06T23:30:00+09:30"},
      {"America/New_York", 630, "2027-01-10T00:00:00Z", "2027-01-20T10:00:00Z", "Wed, Jan 20, 10:00 AM ACDT",
       "2027-01-19T18:30:00-05:00"},
      // A start with an offset of its own is that instant.
      {"America/Asuncion", 0, "2027-04-01T12:00:00Z", "2027-04-06T10:00:00+02:00", "Tue, Apr 6, 10:00 AM CEST",
       "2027-04-06T10:00:00+02:00"},
      // Booked where the offset is zero: the instant keeps the offset it was told in, not a UTC wall-clock reading.
      {"Europe/London", -300, "2027-01-10T15:00:00Z", "2027-01-20T10:00:00Z", "Wed, Jan 20, 10:00 AM EST",
       "2027-01-20T10:00:00-05:00"},
      // A label that says its offset is read in it, across the clock changes on both sides and without the
      // proposal's offset: Auckland's first NZST Monday is 22:00 UTC, whatever offset Auckland had when it was made.
      {"Europe/London", 780, "2027-04-01T00:00:00Z", "2027-04-05T10:00:00Z", "Mon Apr 5, 10:00 AM NZST (UTC+12)",
       "2027-04-04T23:00:00+01:00"},
      {"Europe/London", std::nullopt, "2027-04-01T00:00:00Z", "2027-04-05T10:00:00Z",
       "Mon Apr 5, 10:00 AM NZST (UTC+12)", "2027-04-04T23:00:00+01:00"},
      {"America/New_York", 60, "2027-03-20T10:00:00Z", "2027-03-30T10:00:00Z", "Tue, Mar 30, 10:00 AM CEST (UTC+2)",
       "2027-03-30T04:00:00-04:00"},
      {"Pacific/Auckland", 0, "2027-03-24T12:00:00Z", "2027-03-30T10:00:00Z", "Tue, Mar 30, 10:00 AM BST (UTC+1)",
       "2027-03-30T22:00:00+13:00"},
      // Written in New York in winter for a summer date, booked in Kolkata and Sydney: every written form of the
      // offset, and the letters alone, name 14:00 UTC.
      {"Asia/Kolkata", -300, "2026-12-17T15:00:00Z", "2027-11-05T10:00:00Z", "Fri Nov 5 10:00 AM EDT (GMT-4)",
       "2027-11-05T19:30:00+05:30"},
      {"Asia/Kolkata", -300, "2026-12-17T15:00:00Z", "2027-11-05T10:00:00Z", "Fri Nov 5 10:00 AM EDT",
       "2027-11-05T19:30:00+05:30"},
      {"Asia/Kolkata", -300, "2026-12-17T15:00:00Z", "2027-11-05T10:00:00Z", "Fri Nov 5 10:00 AM UTC \u22124",
       "2027-11-05T19:30:00+05:30"},
      {"Asia/Kolkata", -300, "2026-12-17T15:00:00Z", "2027-11-05T10:00:00Z", "Fri Nov 5 10:00 AM -04:00",
       "2027-11-05T19:30:00+05:30"},
      {"Australia/Sydney", -300, "2026-12-17T15:00:00Z", "2027-11-05T10:00:00Z", "Fri Nov 5 10:00 AM EDT",
       "2027-11-06T01:00:00+11:00"},
      {"Europe/London", -300, "2026-12-17T15:00:00Z", "2027-11-05T10:00:00Z", "Fri Nov 5 10:00 AM edt (gmt-04:00)",
       "2027-11-05T10:00:00-04:00"},
      // Letters of zones far apart, chosen by the offset of the place the proposal was written in.
      {"America/New_York", 330, "2027-01-10T09:00:00Z", "2027-01-20T10:00:00Z", "Wed, Jan 20, 10:00 AM IST",
       "2027-01-19T23:30:00-05:00"},
  };
  const json book = {{"proposalId", "p1"}, {"title", "Demo"}, {"durationMinutes", 30},
                     {"recipientEmail", "dana@acme.io"}, {"internalTeam", json::array()}, {"addMeet", true}};
  for (const Row& row : rows) {
    const voro::testing::ScopedTimeZone zone(row.zone);
    const std::string where = fmt::format("{} {} {}", row.zone, row.start, row.label);
    json stored = {{"id", "p1"}, {"recipient_email", "dana@acme.io"}, {"recipient_name", "Dana"},
                   {"subject", "Demo"}, {"body", "Hi"},
                   {"proposed_slots", {{{"start_iso", row.start}, {"end_iso", row.start}, {"label", row.label}}}},
                   {"duration_minutes", 30}, {"status", "replied"}, {"created_at", row.made_at},
                   {"selected_slot_index", 0}, {"selected_start_iso", row.start}};
    if (row.proposal_offset) stored["tz_offset_minutes"] = *row.proposal_offset;
    service.script_json("GET", "/v1/scheduling/proposals/replied", 200, json::array({stored}));
    const json card = json::parse(probe.call("scheduling_list_replied")).at(0);
    EXPECT_EQ(card.at("slots").at(0).at("label"), std::string(row.label)) << where;
    EXPECT_EQ(card.at("slots").at(0).at("start_iso"), card.at("selected_start_iso")) << where;

    service.script_json("POST", "/v1/composio/execute", 200, {{"status", "ok"}, {"message", "Event created."}});
    service.script_json("POST", "/v1/scheduling/proposals/p1/booked", 200, stored);
    const std::string answer =
        probe.call("voro_act_scheduling_book", with(book, {{"startIso", card.at("selected_start_iso")}}));
    ASSERT_FALSE(answer.starts_with("error")) << answer;
    const auto params = json::parse(service.requests_to("POST", "/v1/composio/execute").back().body).at("params");
    EXPECT_EQ(params.at("start_iso"), std::string(row.booked)) << where;
  }

  // Letters that stand for more than one offset where the proposal's offset cannot choose, or that no table knows,
  // leave the instant unknown: the card offers the time empty, for the user to give in their own zone.
  const std::tuple<const char*, std::optional<int>, const char*> unknown[] = {
      {"Europe/London", -300, "Wed, Jan 20, 10:00 AM ET"},
      {"Asia/Kolkata", std::nullopt, "Wed, Jan 20, 10:00 AM CST"},
      {"Asia/Kolkata", -300, "Wed, Jan 20, 10:00 AM XST"},
  };
  for (const auto& [zone_name, offset, label] : unknown) {
    const voro::testing::ScopedTimeZone zone(zone_name);
    json stored = {{"id", "p1"}, {"recipient_email", "dana@acme.io"}, {"recipient_name", "Dana"},
                   {"subject", "Demo"}, {"body", "Hi"},
                   {"proposed_slots", {{{"start_iso", "2027-01-20T10:00:00Z"}, {"end_iso", "2027-01-20T10:30:00Z"},
                                        {"label", label}}}},
                   {"duration_minutes", 30}, {"status", "replied"}, {"created_at", "2027-01-10T09:00:00Z"},
                   {"selected_slot_index", 0}, {"selected_start_iso", "2027-01-20T10:00:00Z"}};
    if (offset) stored["tz_offset_minutes"] = *offset;
    service.script_json("GET", "/v1/scheduling/proposals/replied", 200, json::array({stored}));
    const json card = json::parse(probe.call("scheduling_list_replied")).at(0);
    EXPECT_EQ(card.at("slots").at(0).at("label"), std::string(label)) << zone_name << " " << label;
    EXPECT_EQ(card.at("slots").at(0).at("start_iso"), "") << zone_name << " " << label;
    EXPECT_EQ(card.at("slots").at(0).at("end_iso"), "") << zone_name << " " << label;
    EXPECT_EQ(card.at("selected_start_iso"), "") << zone_name << " " << label;
  }

  // A new reply says nothing of the proposal's zone: its label still tells the instant, read from Kolkata as from
  // New York; letters of one zone's two seasons do not.
  {
    const voro::testing::ScopedTimeZone kolkata("Asia/Kolkata");
    const auto slot_reply = [](const char* label) {
      return json{{"proposal_id", "p3"}, {"recipient_name", "Dana"}, {"reply_snippet", "Friday works"},
                  {"ambiguous", false}, {"slot_index", 0}, {"duration_minutes", 30},
                  {"recipient_email", "dana@acme.io"},
                  {"proposed_slots", {{{"start_iso", "2027-11-05T10:00:00Z"}, {"end_iso", "2027-11-05T10:30:00Z"},
                                       {"label", label}}}},
                  {"alternative_slots", {{{"start_iso", "2027-11-05T11:00:00Z"}, {"end_iso", "2027-11-05T11:30:00Z"},
                                          {"label", "Fri Nov 5 11:00 AM EDT (GMT-4)"}}}},
                  {"selected_start_iso", "2027-11-05T10:00:00Z"}};
    };
    service.script_json("POST", "/v1/scheduling/check-replies", 200,
                        {{"connected", true},
                         {"notifications", json::array({slot_reply("Fri Nov 5 10:00 AM EDT (GMT-4)"),
                                                        slot_reply("Fri Nov 5 10:00 AM EDT"),
                                                        slot_reply("Fri Nov 5 10:00 AM ET")})}});
    const json replies = json::parse(probe.call("voro_scheduling_check_replies"));
    EXPECT_EQ(replies.at(0).at("selected_start_iso"), std::string("2027-11-05T19:30:00+05:30"));
    EXPECT_EQ(replies.at(1).at("slots").at(0).at("start_iso"), std::string("2027-11-05T19:30:00+05:30"));
    EXPECT_EQ(replies.at(2).at("slots").at(0).at("start_iso"), std::string(""));
    EXPECT_EQ(replies.at(2).at("alternative_slots").at(0).at("start_iso"), std::string("2027-11-05T20:30:00+05:30"));
  }

  // A new reply says nothing of the proposal's zone: its label still tells the instant.
  const voro::testing::ScopedTimeZone new_york("America/New_York");
  const auto notification = [](const char* start, const char* end, const char* label) {
    return json{{"proposal_id", "p2"}, {"recipient_name", "Dana"}, {"reply_snippet", "2 works"},
                {"ambiguous", false}, {"slot_index", 0}, {"duration_minutes", 30},
                {"recipient_email", "dana@acme.io"},
                {"proposed_slots", {{{"start_iso", start}, {"end_iso", end}, {"label", label}}}},
                {"selected_start_iso", start}};
  };
  service.script_json(
      "POST", "/v1/scheduling/check-replies", 200,
      {{"connected", true},
       {"notifications",
        json::array({notification("2027-03-16T14:00:00Z", "2027-03-16T14:30:00Z", "Tue 14:00 UTC"),
                     notification("2027-04-05T10:00:00Z", "2027-04-05T10:30:00Z",
                                  "Mon Apr 5, 10:00 AM NZST (UTC+12)")})}});
  const json replies = json::parse(probe.call("voro_scheduling_check_replies"));
  EXPECT_EQ(replies.at(0).at("selected_start_iso"), std::string("2027-03-16T10:00:00-04:00"));
  EXPECT_EQ(replies.at(0).at("slots").at(0).at("end_iso"), std::string("2027-03-16T10:30:00-04:00"));
  EXPECT_EQ(replies.at(1).at("selected_start_iso"), std::string("2027-04-04T18:00:00-04:00"));
  EXPECT_EQ(replies.at(1).at("slots").at(0).at("end_iso"), std::string("2027-04-04T18:30:00-04:00"));
}

}  // namespace
}  // namespace voro::act
