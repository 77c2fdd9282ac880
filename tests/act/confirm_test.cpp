#include "act/confirm.h"

#include <gtest/gtest.h>

#include <fstream>

#include "act/act_fixture.h"
#include "act/provider_results.h"
#include "act/remote_execution.h"
#include "base/rfc3339.h"
#include "protocol/json/record.h"
#include "scheduling/reference_time.h"
#include "support/contract_case.h"
#include "support/execute_outcomes.h"
#include "support/fake_voro_service.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace voro::act {
namespace {

using nlohmann::json;
using testing::ActFixture;
using testing::plan_of;

class RemoteTest : public ::testing::Test {
 protected:
  RemoteTest() {
    service_.route("POST", "/v1/composio/execute", [this](const net::ServerRequest& request) {
      const json body = json::parse(request.body);
      const std::string action = body.at("action");
      if (replies_.empty()) return net::ServerResponse::json(200, {{"status", "ok"}, {"message", ""}});
      auto reply = std::move(replies_.front());
      replies_.erase(replies_.begin());
      return reply;
    });
  }
  client::VoroClient client(std::optional<std::string> token = "token-1") {
    return client::VoroClient::with_session(runtime_, client::VoroClientConfig{service_.base_url()},
                                            client::SessionStore(std::move(token), std::nullopt));
  }
  void reply(std::string message) {
    replies_.push_back(net::ServerResponse::json(200, {{"status", "ok"}, {"message", std::move(message)}}));
  }
  std::vector<json> sent() const {
    std::vector<json> bodies;
    for (const auto& request : service_.requests_to("POST", "/v1/composio/execute")) {
      bodies.push_back(json::parse(request.body));
    }
    return bodies;
  }
  template <class F>
  auto run(F make_task) {
    return runtime_.block_on(std::move(make_task));
  }

  ManualClock clock_;
  net::Runtime runtime_{{.clock = &clock_}};
  voro::testing::FakeVoroService service_;
  std::vector<net::ServerResponse> replies_;
};

class RecordingCrm final : public CrmStepRunner {
 public:
  net::Task<Result<std::string, std::string>> execute_crm_step_with_token(std::string action, json, std::string token) override {
    seen.push_back(action + " " + token);
    if (action == "crm_fail") co_return err(std::string("crm said no"));
    co_return std::string("Note added");
  }
  std::vector<std::string> seen;
};

TEST_F(RemoteTest, RunsRemoteStepsInOrderAndCountsThemAtAFailure) {
  protocol::ActionPlan plan = plan_of({"mail_compose", "composio_gmail_send", "composio_calendar_create_event",
                                       "crm_add_note", "composio_calendar_create_event", "crm_fail"});
  plan.steps[1].params = {{"to", "dana@acme.io"}, {"connection_id", "c-1"}};
  plan.steps[2].params = {{"tz_offset_minutes", -300}, {"start_iso", "2027-07-10T09:30:00-04:00"}};
  plan.steps[4].params = {{"start_iso", "2027-07-10"}};
  reply("Email sent.");
  reply("Booked");
  reply("oK");
  RecordingCrm crm;
  auto c = client();
  const auto ran = run([&] { return execute_remote_plan_with_progress({c, &crm, -420}, plan); });
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().text, "crm said no");
  EXPECT_EQ(ran.error().completed, 4u);
  const auto bodies = sent();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0], json::parse(R"({"connection_id":"c-1","action":"composio_gmail_send",)"
                                   R"("params":{"to":"dana@acme.io","connection_id":"c-1"}})"));
  EXPECT_EQ(bodies[1].at("params").at("tz_offset_minutes"), -300);
  EXPECT_EQ(bodies[1].at("connection_id"), "");
  EXPECT_EQ(bodies[2].at("params").at("tz_offset_minutes"), -420);  // a start without an offset takes the run's

  // A calendar step without its own says the offset of its start: a July start sent in January is in summer time.
  protocol::ActionPlan summer = plan_of({"composio_calendar_create_event"});
  summer.steps[0].params = {{"start_iso", "2027-07-10T09:30:00-04:00"}};
  ASSERT_TRUE(run([&] { return execute_remote_plan_with_progress({c, nullptr, -300}, summer); }));
  EXPECT_EQ(sent().back().at("params").at("tz_offset_minutes"), -240);
  EXPECT_EQ(crm.seen, (std::vector<std::string>{"crm_add_note token-1", "crm_fail token-1"}));
  EXPECT_FALSE(plan.steps[2].params.contains("connection_id"));  // the plan itself is untouched
}

TEST_F(RemoteTest, AnswersOneLinePerStepOrTheGmailConfirmationFailure) {
  struct Case {
    std::vector<std::string> actions;
    std::vector<std::string> messages;
    const char* answer;
    std::size_t completed;
  };
  const Case cases[] = {
      {{"composio_gmail_send", "composio_calendar_create_event"}, {"Email queued, finishing send", ""},
       "Email queued, finishing send\nCalendar invite sent.", 0},
      {{"composio_calendar_delete_event", "composio_gmail_send"}, {"", "Email sent"},
       "Gmail did not return provider confirmation. Check Sent before trying again.", 1},
      {{"wait"}, {}, "no remote steps in plan", 0},
      {{"crm_add_note"}, {}, "unsupported crm action: crm_add_note", 0},
      // A provider's own sentence is shown as it came, without the credentials a signed link carries.
      {{"composio_calendar_update_event"}, {"Moved; details at https://h/e?id=1&access_token=ya29"},
       "Moved; details at https://h/e?id=1&access_token=[redacted]", 0},
  };
  for (const Case& c : cases) {
    for (const auto& message : c.messages) reply(message);
    auto session = client();
    const auto plan = plan_of(c.actions);
    const auto ran = run([&] { return execute_remote_plan_with_progress({session, nullptr, 60}, plan); });
    EXPECT_EQ(ran ? *ran : ran.error().text, c.answer);
    if (!ran) {
      EXPECT_EQ(ran.error().completed, c.completed) << c.answer;
    }
    replies_.clear();
  }
  auto signed_out = client(std::nullopt);
  const auto plan = plan_of({"crm_add_note"});
  EXPECT_EQ(run([&] { return execute_remote_plan_with_progress({signed_out, nullptr, 0}, plan); }).error().text,
            "not signed in");
}

// A 2xx answer counts as done only when it says so and carries no error: otherwise the step fails with the
// service's reason, its credentials redacted, and never shows as done. A created event without a Meet link says so
// only when the step asked for one.
TEST_F(RemoteTest, AStepTheServiceDoesNotReportAsDoneFailsAndTheMeetNoteFollowsTheAsk) {
  protocol::ActionPlan plan = plan_of({"composio_gmail_send", "composio_calendar_create_event"});
  plan.steps[1].params = {{"add_meet", false}};
  auto session = client();
  constexpr std::string_view kNoReason = "Google Calendar couldn't complete this action. Try again in a moment.";
  const std::pair<json, std::string_view> refusals[] = {
      {{{"status", "FAILED"}, {"message", "Calendar API quota exceeded"}}, "Calendar API quota exceeded"},
      {{{"status", "Failed:"}, {"message", "Calendar API quota exceeded"}}, "Calendar API quota exceeded"},
      {{{"status", "partial_failure"}, {"message", "1 of 2 attendees invited"}}, "1 of 2 attendees invited"},
      {{{"status", "rejected"}, {"message", "Calendar: no permission (403)"}}, "Calendar: no permission (403)"},
      {{{"status", "timeout"}, {"message", ""}}, kNoReason},
      {{{"status", "ok"}, {"message", R"({"id":"e1"})"}, {"error", "Google Calendar API: 403 Forbidden"}},
       "Google Calendar API: 403 Forbidden"},
      {{{"status", "success"}, {"message", ""}, {"successful", false}}, kNoReason},
      {{{"status", "errored"}, {"message", "Upload failed: https://b/o?X-Amz-Signature=9f&X-Amz-Security-Token=IQo"}},
       "Upload failed: https://b/o?X-Amz-Signature=[redacted]&X-Amz-Security-Token=[redacted]"},
  };
  for (const auto& [answer, text] : refusals) {
    reply("Email sent.");
    replies_.push_back(net::ServerResponse::json(200, answer));
    const auto failed = run([&] { return execute_remote_plan_with_progress({session, nullptr, 0}, plan); });
    ASSERT_FALSE(failed) << answer;
    EXPECT_EQ(failed.error().text, text);
    EXPECT_EQ(failed.error().completed, 1u);
  }

  // The words of success the service answers with count as done.
  for (const std::string_view status : {"success", "Succeeded", "completed"}) {
    replies_.push_back(net::ServerResponse::json(200, {{"status", status}, {"message", "Email sent."}}));
    reply("");
    const auto ran = run([&] { return execute_remote_plan_with_progress({session, nullptr, 0}, plan); });
    ASSERT_TRUE(ran) << status << ": " << ran.error().text;
    EXPECT_EQ(*ran, "Email sent.\nCalendar invite sent.");
  }

  for (const bool meet : {false, true}) {
    plan.steps[1].params = {{"add_meet", meet}};
    reply("Email sent.");
    reply(R"({"id":"e1","status":"confirmed"})");
    const auto ran = run([&] { return execute_remote_plan_with_progress({session, nullptr, 0}, plan); });
    ASSERT_TRUE(ran) << ran.error().text;
    EXPECT_EQ(*ran, meet ? "Email sent.\nCalendar invite sent, but Google did not add a Meet link."
                         : "Email sent.\nCalendar invite sent.");
  }
}

class ConfirmTest : public RemoteTest {
 protected:
  Result<std::string, ActConfirmError> confirm(std::optional<EmailEdits> email = std::nullopt,
                                                 std::optional<std::vector<CalendarEdits>> calendars = std::nullopt) {
    ConfirmPorts ports{
        .set_state = f_.state_setter(),
        .is_enabled = [this](std::string_view flag) { return flags_on_ || flag == "always"; },
        .client_for_request = [this]() -> net::Task<Result<client::VoroClient, client::ClientError>> {
          if (!signed_in_) co_return err(client::ClientError(client::NotAuthenticated{}));
          if (clear_while_fetching_client_) f_.act.clear_pending();
          co_return client();
        },
        .crm = nullptr,
        .local_offset_minutes = local_offset_minutes_,
        .local_offset_at = local_offset_at_,
    };
    return run([&] { return confirm_pending_act(f_.act, ports, email, calendars); });
  }
  void store(protocol::ActionPlan plan, PendingOrigin origin = PendingOrigin::kRequest) {
    ASSERT_TRUE(f_.act.store_pending_if_current(f_.act.generation(), std::move(plan), "Do it", origin));
  }

  ActFixture f_;
  std::function<std::int32_t()> local_offset_minutes_ = [] { return -300; };
  scheduling::UtcOffsetAt local_offset_at_ = scheduling::fixed_offset(-300);
  bool flags_on_ = true;
  bool signed_in_ = true;
  bool clear_while_fetching_client_ = false;
};

json error_json(const ActConfirmError& error) { return json::parse(protocol::json::to_text(error)); }

TEST_F(ConfirmTest, AnswersEachOutcomeWithItsStateAndWhatStaysPending) {
  EXPECT_EQ(error_json(confirm().error()),
            voro::testing::contract_case("commands/voro_act_confirm.json", "nothing_pending").at("error"));
  EXPECT_TRUE(f_.states.empty());

  flags_on_ = false;
  store(plan_of({"composio_gmail_send"}));
  EXPECT_EQ(error_json(confirm().error()),
            voro::testing::contract_case("commands/voro_act_confirm.json", "gate_refused_retained").at("error"));
  store(plan_of({"composio_gmail_send", "composio_calendar_update_event"}));
  EXPECT_EQ(confirm().error().message, "feature `scheduling_act` is not enabled for this team");
  EXPECT_EQ(f_.states, (std::vector{VoroState::Confirm, VoroState::Confirm}));
  f_.act.take_pending();
  store(plan_of({"composio_gmail_send"}), PendingOrigin::kInboxCompose);  // no gate for the inbox
  reply("Email sent.");
  EXPECT_EQ(*confirm(), "Email sent.");
  flags_on_ = true;

  signed_in_ = false;
  store(plan_of({"composio_gmail_send"}));
  const auto no_client = confirm().error();
  EXPECT_EQ(no_client.message, "not authenticated");
  EXPECT_TRUE(no_client.retain_confirmation);
  signed_in_ = true;

  clear_while_fetching_client_ = true;
  EXPECT_EQ(error_json(confirm().error()),
            json::parse(R"({"message":"The account changed while Voro was preparing this action. Start again.",)"
                        R"("retainConfirmation":false})"));
  clear_while_fetching_client_ = false;
  EXPECT_FALSE(f_.act.take_pending().pending);

  store(plan_of({"wait", "fly"}));
  EXPECT_EQ(confirm().error().message,
            "unsupported action: fly The action may already have completed. Review before trying again.");
  EXPECT_FALSE(f_.act.take_pending().pending);
  EXPECT_EQ(f_.states.back(), VoroState::Capturing);

  store(plan_of({"composio_gmail_send", "composio_gmail_send"}));
  reply("Email sent.");
  reply("nope");
  EXPECT_EQ(confirm().error().message,
            "Gmail did not return provider confirmation. Check Sent before trying again. Some earlier actions may "
            "already have completed. Review before trying again.");

  store(plan_of({"wait"}));
  f_.state_fails = true;
  EXPECT_EQ(confirm().error().message, "The action completed, but Voro couldn't reset the notch: notch window is gone");
}

// A confirmed Gmail send through each answer of the shared table: done is "Email sent.", pending is accepted with
// words the card shows as "Send status pending" (never the error that invites a second send), a draft says so and
// a failure gives the service's reason. Nothing is left pending to send again.
TEST_F(ConfirmTest, AGmailSendIsDonePendingDraftOrFailedAsTheSharedTableSays) {
  for (const auto& row : voro::testing::kGmailSendOutcomes) {
    store(plan_of({"composio_gmail_send"}));
    replies_.push_back(net::ServerResponse::json(200, json::parse(row.answer)));
    const auto confirmed = confirm();
    switch (row.outcome) {
      case ProviderOutcome::kDone:
        ASSERT_TRUE(confirmed) << row.answer << ": " << confirmed.error().message;
        EXPECT_EQ(*confirmed, "Email sent.");
        break;
      case ProviderOutcome::kPending:
        ASSERT_TRUE(confirmed) << row.answer << ": " << confirmed.error().message;
        EXPECT_TRUE(is_pending_text(*confirmed)) << row.answer << ": " << *confirmed;
        break;
      case ProviderOutcome::kDraft:
        ASSERT_FALSE(confirmed) << row.answer;
        EXPECT_EQ(confirmed.error().message, kSavedAsDraft) << row.answer;
        EXPECT_FALSE(confirmed.error().retain_confirmation);
        break;
      case ProviderOutcome::kFailed:
        ASSERT_FALSE(confirmed) << row.answer;
        EXPECT_EQ(confirmed.error().message, failed_step_text("composio_gmail_send", row.reason)) << row.answer;
        EXPECT_FALSE(confirmed.error().retain_confirmation);
        break;
    }
    EXPECT_FALSE(f_.act.take_pending().pending) << row.answer;
    EXPECT_EQ(f_.states.back(), VoroState::Capturing) << row.answer;
  }
  // What the page's fake native side answers for a queued send is what the program answers.
  store(plan_of({"composio_gmail_send"}));
  replies_.push_back(
      net::ServerResponse::json(200, {{"status", "queued"}, {"message", "Email queued for delivery."}}));
  EXPECT_EQ(json(*confirm()), voro::testing::contract_case("commands/voro_act_confirm.json", "queued").at("result"));
  // And for a calendar step the provider has not confirmed, and a message Gmail kept as a draft.
  store(plan_of({"composio_calendar_create_event"}));
  replies_.push_back(net::ServerResponse::json(200, {{"status", "pending"}, {"message", ""}}));
  EXPECT_EQ(json(*confirm()),
            voro::testing::contract_case("commands/voro_act_confirm.json", "calendar_pending").at("result"));
  store(plan_of({"composio_gmail_send"}));
  replies_.push_back(net::ServerResponse::json(
      200, {{"status", "ok"}, {"message", R"({"id":"m1","threadId":"t1","labelIds":["DRAFT"]})"}}));
  const auto draft = confirm();
  ASSERT_FALSE(draft);
  EXPECT_EQ(json({{"message", draft.error().message}, {"retainConfirmation", draft.error().retain_confirmation}}),
            voro::testing::contract_case("commands/voro_act_confirm.json", "email_draft").at("error"));
}

TEST_F(ConfirmTest, SendsTheEditedInboxComposeOnceWithItsConfirmationId) {
  ASSERT_TRUE(open_compose_email_for_origin(f_.act, f_.state_setter(), PendingOrigin::kInboxCompose));
  reply("Email sent.");
  const auto edits = voro::testing::contract_case("commands/voro_act_confirm.json", "email_sent").at("args");
  const auto sent_text = confirm(*protocol::json::from_value<EmailEdits>(edits.at("emailEdits")));
  EXPECT_EQ(*sent_text, "Email sent.");
  const auto bodies = sent();
  ASSERT_EQ(bodies.size(), 1u);
  const json& params = bodies[0].at("params");
  EXPECT_EQ(params.at("to"), "dana@acme.example");
  EXPECT_EQ(params.at("subject"), "Hi");
  EXPECT_EQ(params.at("body"), "Hello");
  EXPECT_EQ(params.at("send_class"), "PERSONAL");
  EXPECT_TRUE(params.at("confirmation_id").get<std::string>().starts_with("confirm:"));
  const auto lines = f_.audit_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("result"), "Email sent.");
  EXPECT_EQ(f_.states.back(), VoroState::Capturing);
}

TEST_F(ConfirmTest, SendsTheCalendarCardAsEditedOnIt) {
  protocol::ActionPlan plan = plan_of({"composio_calendar_create_event"});
  plan.steps[0].params = {{"title", "Sync"},
                          {"start_iso", "2026-03-06T15:00:00Z"},
                          {"duration_minutes", 30},
                          {"attendees", {"dana@acme.io"}},
                          {"add_meet", true}};
  store(std::move(plan));
  const auto edited = voro::testing::contract_case("commands/voro_act_confirm.json", "calendar_edited");
  reply(edited.at("result"));
  const auto calendars = protocol::json::from_value<std::vector<CalendarEdits>>(edited.at("args").at("calendarEdits"));
  ASSERT_TRUE(calendars);
  EXPECT_EQ(*confirm(std::nullopt, *calendars), edited.at("result"));
  const auto bodies = sent();
  ASSERT_EQ(bodies.size(), 1u);
  const json card = json::parse(R"({"title":"Sync 2","start_iso":"2026-03-07T09:30:00-05:00","duration_minutes":45,)"
                                R"("attendees":["dana@acme.io"],"add_meet":false})");
  for (const auto& [key, value] : card.items()) EXPECT_EQ(bodies[0].at("params").at(key), value) << key;
}

// The calendar path across the bridge: what the page's card sends for each case (tests/contracts/calendar_starts.json,
// which the page's own test fills in from the same rows) is confirmed in the case's zone, and the service receives
// the case's start and offset. A UTC start the user left alone is booked at its wall-clock time in the offset of its
// date, whatever the season today.
TEST_F(ConfirmTest, BooksTheCalendarCardInEveryZoneAsTheSharedTableSays) {
  std::ifstream in(voro::testing::test_path(VORO_CONTRACTS_DIR) / "calendar_starts.json");
  const json table = json::parse(in);
  const auto today = parse_rfc3339(table.at("today").get<std::string>());  // in UTC
  ASSERT_TRUE(today);
  const std::chrono::system_clock::time_point now = std::chrono::sys_days{today->wall.date} +
                                                    std::chrono::hours{today->wall.hour} +
                                                    std::chrono::minutes{today->wall.minute};
  local_offset_minutes_ = [now] { return scheduling::local_utc_offset_minutes(now); };
  local_offset_at_ = scheduling::local_utc_offset_minutes;
  for (const auto& [name, row] : table.at("cases").items()) {
    const voro::testing::ScopedTimeZone zone(row.at("zone").get<std::string>());
    protocol::ActionPlan plan = plan_of({"composio_calendar_create_event"});
    plan.steps[0].params = {{"title", "Keynote"}, {"start_iso", row.at("planned")}, {"duration_minutes", 60}};
    store(std::move(plan), PendingOrigin::kCalendarFromSource);
    CalendarEdits card;
    if (!row.at("startIso").is_null()) card.start_iso = row.at("startIso").get<std::string>();
    ASSERT_TRUE(confirm(std::nullopt, std::vector{card})) << name;
    const json params = sent().back().at("params");
    EXPECT_EQ(params.at("start_iso"), row.at("booked")) << name;
    EXPECT_EQ(params.at("tz_offset_minutes"), row.at("tz_offset_minutes")) << name;
  }
}

TEST_F(ConfirmTest, KeepsTheRemoteResultWhenTheAuditLogFails) {
  store(plan_of({"composio_gmail_send"}));
  reply("Email sent.");
  f_.break_audit_log();
  EXPECT_EQ(*confirm(), "Email sent.\nVoro completed the action but couldn't save its local action log.");
}

TEST(ConfirmationEdits, WriteTheCardIntoThePlan) {
  PendingAct pending{plan_of({"composio_gmail_reply", "composio_calendar_create_event",
                              "composio_calendar_create_event", "composio_calendar_create_event"}),
                     "s", PendingOrigin::kRequest};
  pending.plan.steps[0].params = {{"to", "a@b.co"}, {"subject", "Re: x"}, {"attachment_tokens", {"old"}}};
  pending.plan.steps[2].params = {{"attendees", {"x@y.co"}}, {"duration_minutes", 45}};
  pending.plan.steps[3].params = {{"title", "keep"}};
  const EmailEdits email{"c@d.co", "New", "Body", std::vector<std::string>{" ", ""}};
  const std::vector<CalendarEdits> calendars{
      {" Review ", " 2026-03-06T15:00:00 ", 0, std::vector<std::string>{}, false},
      {std::nullopt, std::nullopt, -5, std::vector<std::string>{"nobody"}, std::nullopt},
  };
  ASSERT_TRUE(apply_pending_confirmation_edits(pending, email, calendars));
  const auto& steps = pending.plan.steps;
  EXPECT_EQ(steps[0].params, json::parse(R"({"to":"a@b.co","subject":"Re: x","body":"Body"})"));
  EXPECT_EQ(steps[1].params, json::parse(R"({"title":"Review","start_iso":"2026-03-06T15:00:00","attendees":[],)"
                                         R"("add_meet":false})"));
  EXPECT_EQ(steps[2].params, json::parse(R"({"attendees":["x@y.co"],"duration_minutes":45})"));
  EXPECT_EQ(steps[3].params, json::parse(R"({"title":"keep"})"));

  PendingAct attach{plan_of({"composio_drive_attach_to_gmail"}), "s", PendingOrigin::kRequest};
  EXPECT_EQ(apply_pending_confirmation_edits(attach, EmailEdits{{}, {}, {}, {{"tok"}}}, std::nullopt).error(),
            "This email already includes its Drive attachment. Remove the extra file and try again.");
  EXPECT_TRUE(apply_pending_confirmation_edits(attach, EmailEdits{{}, {}, {}, {{"  "}}}, std::nullopt));

  PendingAct from_source{plan_of({"composio_gmail_send"}), "s", PendingOrigin::kCalendarFromSource};
  EXPECT_EQ(apply_pending_confirmation_edits(from_source, std::nullopt, std::nullopt).error(),
            "Voro couldn't extract a complete calendar event from that source.");
}

TEST(ConfirmationEdits, ReadStrictlyInEitherForm) {
  using protocol::json::from_value;
  EXPECT_TRUE(from_value<EmailEdits>(json::parse(R"(["a@b.co",null,"hi",["t"]])")));
  EXPECT_FALSE(from_value<EmailEdits>(json::parse(R"(["a@b.co",null,"hi"])")));
  EXPECT_FALSE(from_value<EmailEdits>(json::parse(R"({"to":5})")));
  EXPECT_TRUE(from_value<CalendarEdits>(json::parse(R"({"durationMinutes":30,"unknown":1})")));
  EXPECT_FALSE(from_value<CalendarEdits>(json::parse(R"({"durationMinutes":30.5})")));
  EXPECT_FALSE(from_value<CalendarEdits>(json::parse(R"({"durationMinutes":18446744073709551615})")));
  EXPECT_FALSE(from_value<CalendarEdits>(json::parse(R"([null,null,null,null])")));
}

TEST(AnchorCalendarStarts, ReadsStartsAsLocalWallClockTimes) {
  protocol::ActionPlan plan = plan_of({"composio_calendar_create_event", "composio_calendar_update_event",
                                       "composio_calendar_create_event", "composio_gmail_send"});
  plan.steps[0].params = {{"start_iso", "2026-03-06T15:00:00Z"}};
  plan.steps[1].params = {{"start_iso", "2026-03-06T15:00:00+00:00"}, {"start_is_absolute", "true"}};
  plan.steps[2].params = {{"start_iso", "2026-03-06T15:00:00Z"}, {"start_is_absolute", true}};
  plan.steps[3].params = {{"start_iso", "2026-03-06T15:00:00Z"}};
  protocol::ActionPlan unchanged = plan;
  anchor_plan_calendar_starts(unchanged, scheduling::fixed_offset(0));
  EXPECT_EQ(unchanged.steps[0].params.at("start_iso"), "2026-03-06T15:00:00Z");
  anchor_plan_calendar_starts(plan, scheduling::fixed_offset(-300));
  EXPECT_EQ(plan.steps[0].params.at("start_iso"), "2026-03-06T15:00:00-05:00");
  EXPECT_EQ(plan.steps[1].params.at("start_iso"), "2026-03-06T15:00:00-05:00");
  EXPECT_EQ(plan.steps[2].params.at("start_iso"), "2026-03-06T15:00:00Z");
  EXPECT_EQ(plan.steps[3].params.at("start_iso"), "2026-03-06T15:00:00Z");
}

// In a zone with daylight saving each step is sent in the offset of its own date.
TEST(AnchorCalendarStarts, GivesEachStartTheOffsetOfItsDate) {
  voro::testing::ScopedTimeZone new_york("EST5EDT,M3.2.0,M11.1.0");
  protocol::ActionPlan plan = plan_of({"composio_calendar_create_event", "composio_calendar_create_event",
                                       "composio_calendar_update_event"});
  plan.steps[0].params = {{"start_iso", "2027-07-10T09:30:00Z"}};
  plan.steps[1].params = {{"start_iso", "2027-01-10T09:30:00Z"}};
  plan.steps[2].params = {{"start_iso", "2027-07-10T09:30:00-04:00"}};
  anchor_plan_calendar_starts(plan, scheduling::local_utc_offset_minutes);
  EXPECT_EQ(plan.steps[0].params.at("start_iso"), "2027-07-10T09:30:00-04:00");
  EXPECT_EQ(plan.steps[1].params.at("start_iso"), "2027-01-10T09:30:00-05:00");
  EXPECT_EQ(plan.steps[2].params.at("start_iso"), "2027-07-10T09:30:00-04:00");
}

}  // namespace
}  // namespace voro::act
