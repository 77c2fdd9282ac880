// The demo service's answers read by the readers the program uses, and the demo customer as crm_seed_demo finds it.

#include "support/demo_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include "act/provider_outcome.h"
#include "act/provider_results.h"
#include "base/base64.h"
#include "client/jwt.h"
#include "client/session_tokens.h"
#include "client/voro_client.h"
#include "crm/active_contact.h"
#include "crm/crm_bindings.h"
#include "crm/demo_crm.h"
#include "crm/demo_voice.h"
#include "live/call_stream_controls.h"
#include "live/stream_rules.h"
#include "net/url.h"
#include "net/websocket_client.h"
#include "protocol/auth.h"
#include "protocol/composio.h"
#include "protocol/json/record.h"
#include "protocol/live_notes.h"
#include "protocol/contact_dossier.h"
#include "protocol/email_sync.h"
#include "protocol/handoff.h"
#include "protocol/inbox_command_stack.h"
#include "protocol/inbox_thread.h"
#include "protocol/pipeline_insights.h"
#include "protocol/precall_dossier.h"
#include "protocol/scheduling_proposal.h"
#include "protocol/scheduling_reply.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/demo_call_data.h"
#include "support/demo_call_routes.h"
#include "support/demo_routes.h"

namespace voro::testing {
namespace {

using Json = nlohmann::json;

class DemoServiceTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    install_demo_service(service, clock);
  }
  // Signs in by e-mail the way the program does and keeps the session in memory.
  protocol::AuthTokenResponse sign_in() {
    auto client = client::VoroClient::new_ephemeral(runtime);
    protocol::EmailSignInRequest request{"me@demo.example", "x", "device-1"};
    auto answer = runtime.block_on([&] {
      return client.post_json<protocol::AuthTokenResponse>("/auth/email/signin", request, client::Auth::None);
    });
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().text());
    client::remember_session_token(answer->access_token);
    client::remember_refresh_token(answer->refresh_token);
    return *answer;
  }
  client::VoroClient signed_in_client() {
    const auto session = sign_in();
    return client::VoroClient::with_session(runtime, {service.base_url()},
                                            client::SessionStore(session.access_token, session.refresh_token));
  }

  // Connects `provider` as the program does: begin with a loopback callback (a raw listener standing in for the
  // program's), the browser's visit to the service's page, which sends it on to the callback, then sync.
  Json connect(client::VoroClient& client, const std::string& provider) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor callback(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    const auto port = callback.local_endpoint().port();
    std::string callback_request;
    std::thread program([&] {
      boost::asio::ip::tcp::socket socket(io);
      callback.accept(socket);
      boost::asio::read_until(socket, boost::asio::dynamic_buffer(callback_request), "\r\n\r\n");
      boost::asio::write(socket, boost::asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")));
    });
    const std::string redirect = "http://127.0.0.1:" + std::to_string(port) + "/composio/callback";
    auto begun = post(client, "/v1/composio/connect/begin", {{"provider", provider}, {"redirect_uri", redirect}});
    net::HttpClient browser(runtime);
    const auto visit = browser.send({.url = begun.at("redirect_url").get<std::string>()});
    program.join();
    EXPECT_TRUE(visit && visit->status == 200);
    EXPECT_TRUE(callback_request.starts_with("GET /composio/callback?")) << callback_request;
    return post(client, "/v1/composio/connect/sync", Json::object());
  }
  Json post(client::VoroClient& client, std::string path, Json body) {
    auto answer = runtime.block_on(
        [&] { return client.post_json<nlohmann::json>(std::move(path), std::move(body), client::Auth::Bearer); });
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().text());
    return answer ? *answer : Json();
  }

  ManualClock clock;
  net::Runtime runtime;
};

TEST_F(DemoServiceTest, SignInIsTheTeamOwnerWithTheDemoFeaturesAndRenews) {
  const auto session = sign_in();
  EXPECT_EQ(session.features, (std::vector<std::string>{"act_automation", "scheduling_act", "handoff_workflows"}));
  EXPECT_EQ(client::jwt_claim(session.access_token, "role"), "owner");

  auto client = client::VoroClient::new_ephemeral(runtime);
  protocol::RefreshTokenRequest known{session.refresh_token, "device-1"};
  const auto renewed = runtime.block_on([&] {
    return client.post_json<protocol::AuthTokenResponse>("/auth/token/refresh", known, client::Auth::None);
  });
  ASSERT_TRUE(renewed) << renewed.error().text();
  EXPECT_NE(renewed->refresh_token, session.refresh_token);
  protocol::RefreshTokenRequest unknown{"someone-elses", "device-1"};
  const auto refused = runtime.block_on([&] {
    return client.post_json<protocol::AuthTokenResponse>("/auth/token/refresh", unknown, client::Auth::None);
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "api 401 Unauthorized: refresh token not recognised");
}

TEST_F(DemoServiceTest, TeamAndMembersReadAsTheirRecords) {
  auto client = signed_in_client();
  const auto teams = runtime.block_on([&] { return client.list_teams(); });
  ASSERT_TRUE(teams) << teams.error().text();
  ASSERT_EQ(teams->teams.size(), 1u);
  EXPECT_EQ(teams->teams[0].name, kDemoTeamName);
  const auto members = runtime.block_on([&] { return client.list_team_members(); });
  ASSERT_TRUE(members) << members.error().text();
  ASSERT_EQ(members->members.size(), 2u);
  EXPECT_TRUE(members->members[0].is_self);
  EXPECT_EQ(members->members[0].role, "owner");
  EXPECT_EQ(members->members[1].role, "rep");
}

TEST_F(DemoServiceTest, SeedDemoFindsJaneDoeWithOneListAndOneFetch) {
  (void)sign_in();
  CommandProbe probe;
  crm::register_crm_commands(probe.commands, runtime);
  probe.app.states.emplace<crm::ActiveContactSlot>();
  const auto before = service.requests().size();
  EXPECT_EQ(probe.call("crm_seed_demo"),
            R"({"id":"jane-doe","first_name":"Jane","last_name":"Doe","call_mode":"ae","company_name":"Acme Corp"})");
  std::vector<std::string> seen;
  for (std::size_t i = before; i < service.requests().size(); ++i) {
    seen.push_back(service.requests()[i].method + " " + service.requests()[i].target);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"GET /v1/crm/contacts", "GET /v1/crm/contacts/jane-doe"}));

  // Created records are listed afterwards; an unknown contact is the service's 404 record.
  EXPECT_THAT(probe.call("crm_create_company", Json{{"name", "Globex"}}), ::testing::HasSubstr(R"("name":"Globex")"));
  EXPECT_THAT(probe.call("crm_fetch_companies"), ::testing::HasSubstr("Globex"));
  EXPECT_EQ(probe.call("crm_prep_for_call", Json{{"contactId", "nobody"}}),
            R"(error: "{\"code\":\"not_found\",\"error\":\"contact not found\"}")");
  const auto rapport = probe.call("crm_api", Json{{"method", "GET"}, {"path", "/v1/crm/rapport?contact_id=jane-doe"}});
  EXPECT_EQ(Json::parse(rapport).size(), 3u);
}

TEST_F(DemoServiceTest, ConnectingTheCalendarShowsTheMeetingsOnTheServicesClock) {
  auto client = signed_in_client();
  protocol::CalendarRequest week{-300, 7, std::nullopt};
  const auto before = runtime.block_on([&] { return client.home_calendar(week); });
  ASSERT_TRUE(before) << before.error().text();
  EXPECT_FALSE(before->connected);

  const Json synced = connect(client, "google_calendar");
  ASSERT_EQ(synced.at("connections").size(), 1u);
  EXPECT_EQ(synced.at("connections")[0].at("provider"), "google_calendar");
  const auto listed = runtime.block_on([&] { return client.composio_connections(); });
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(listed->connections.at(0).status, "ACTIVE") << "the service's word; every page reads it case-blind";

  const auto start = [&] {
    const auto calendar = runtime.block_on([&] { return client.home_calendar(week); });
    EXPECT_TRUE(calendar && calendar->connected);
    return calendar->events.at(0).start_ms;
  };
  const auto now_ms = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall_now().time_since_epoch()).count();
  };
  for (int day = 0; day < 2; ++day) {
    const auto ahead = start() - now_ms();
    EXPECT_GT(ahead, 75 * 60 * 1000) << day;
    EXPECT_LE(ahead, 90 * 60 * 1000) << day;
    clock.advance(std::chrono::hours(24) + std::chrono::minutes(7));
  }

  const Json dossier = post(client, "/v1/precall/dossier", {{"attendeeEmails", Json::array()}, {"tzOffsetMinutes", 0}});
  const auto read = protocol::json::from_value<protocol::precall::PrecallDossierResponse>(dossier);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->people.at(0).name, "Jane Doe");
  EXPECT_EQ(read->meeting.id, kDemoMeetingId);

  const Json after = post(client, "/v1/composio/disconnect",
                          {{"connection_id", synced.at("connections")[0].at("id")}});
  EXPECT_TRUE(after.at("connections").empty());
  // The page sends the browser on only to the program's own loopback callback.
  EXPECT_EQ(runtime
                .block_on([&] {
                  return client.post_json<nlohmann::json>(
                      "/v1/composio/connect/begin",
                      Json{{"provider", "gmail"}, {"redirect_uri", "https://evil.example/x"}}, client::Auth::Bearer);
                })
                .error()
                .text(),
            "api 422 Unprocessable Entity: a provider and the program's loopback redirect_uri are required");
}

TEST_F(DemoServiceTest, InboxAndHomeReadAsTheirRecords) {
  auto client = signed_in_client();
  const auto get = [&]<class T>(std::string path, std::type_identity<T>) {
    auto answer = runtime.block_on([&] { return client.get_json<T>(std::move(path), client::Auth::Bearer); });
    EXPECT_TRUE(answer) << path << ": " << (answer ? "" : answer.error().text());
    return answer ? *answer : T{};
  };
  const auto stack = get("/v1/inbox/command-stack?segment=now", std::type_identity<protocol::InboxCommandStackResponse>{});
  ASSERT_EQ(stack.rows.size(), 4u);
  EXPECT_EQ(stack.rows[0].sender_display, "Jane Doe");
  EXPECT_EQ(stack.rows[0].status_dot, protocol::InboxLoopStatusDot::kNeedsYou);
  const auto needs_you = get("/v1/inbox/needs-you", std::type_identity<std::vector<protocol::InboxLoopRow>>{});
  ASSERT_EQ(needs_you.size(), 2u);
  EXPECT_EQ(stack.needs_you_count, needs_you.size());
  // The booking the inbox asks for is a proposal the scheduling routes list as replied, with times to choose from.
  const auto booking = std::find_if(stack.rows.begin(), stack.rows.end(), [](const protocol::InboxLoopRow& row) {
    return row.loop_type == protocol::InboxLoopType::kScheduleBook;
  });
  ASSERT_NE(booking, stack.rows.end());
  const auto replied = get("/v1/scheduling/proposals/replied",
                           std::type_identity<std::vector<protocol::SchedulingProposalResponse>>{});
  ASSERT_EQ(replied.size(), 1u);
  EXPECT_EQ(booking->proposal_id, replied[0].id);
  EXPECT_EQ(replied[0].recipient_email, booking->sender_email);
  EXPECT_EQ(replied[0].proposed_slots.size(), 3u);
  // Once its meeting is booked, the reply is gone from the inbox and from the replies, as the service drops them.
  const auto booked = post(client, "/v1/scheduling/proposals/" + replied[0].id + "/booked", Json::object());
  EXPECT_EQ(booked.at("status"), "booked");
  const auto after_booking =
      get("/v1/inbox/command-stack?segment=now", std::type_identity<protocol::InboxCommandStackResponse>{});
  EXPECT_EQ(after_booking.rows.size(), 3u);
  EXPECT_EQ(after_booking.needs_you_count, 1u);
  EXPECT_EQ(after_booking.status_line, "1 need you");
  EXPECT_EQ(after_booking.segments.now, 1u);
  EXPECT_TRUE(std::none_of(after_booking.rows.begin(), after_booking.rows.end(), [](const protocol::InboxLoopRow& row) {
    return row.loop_type == protocol::InboxLoopType::kScheduleBook;
  }));
  EXPECT_TRUE(get("/v1/scheduling/proposals/replied",
                  std::type_identity<std::vector<protocol::SchedulingProposalResponse>>{})
                  .empty());
  const auto thread =
      get("/v1/inbox/loops/" + needs_you[0].id + "/thread", std::type_identity<protocol::InboxThreadResponse>{});
  ASSERT_EQ(thread.messages.size(), 1u);
  EXPECT_EQ(thread.messages[0].sender_email, std::string(crm::kDemoContactEmail));
  const auto sync = get("/v1/email/sync-status", std::type_identity<protocol::memory::EmailSyncStatusResponse>{});
  EXPECT_TRUE(sync.connected);

  // Home beside the calendar.
  const auto revival = get("/v1/insights/revival", std::type_identity<protocol::memory::RevivalInsightsResponse>{});
  EXPECT_EQ(revival.candidates.size(), 1u);
  (void)get("/v1/insights/pipeline", std::type_identity<protocol::memory::PipelineInsightsResponse>{});
  const auto dossier = get("/v1/memory/contacts/jane-doe/dossier",
                           std::type_identity<protocol::memory::ContactDossierResponse>{});
  EXPECT_EQ(dossier.brief.name, "Jane Doe");
  EXPECT_THAT(dossier.brief.deal_stage, ::testing::AnyOf("prospect", "qualified", "demo", "proposal", "closed"))
      << "one of the dossier's stage chips";
  EXPECT_EQ(dossier.live_state.rapport.size(), 3u);
  // The teammate's hand-off of Jane Doe was accepted before the demo: the team sees it, nothing waits in the inbox
  // (a waiting hand-off would be offered on the notch at the first start).
  const auto team = get("/v1/handoffs/team", std::type_identity<protocol::handoff::HandoffListResponse>{});
  ASSERT_EQ(team.handoffs.size(), 1u);
  EXPECT_EQ(team.handoffs[0].from_user_id, kDemoTeammateId);
  EXPECT_TRUE(get("/v1/handoffs?direction=inbox", std::type_identity<protocol::handoff::HandoffListResponse>{})
                  .handoffs.empty());
}

// A call from registration to its review, as the notch drives it: every answer the pages read, in order.
TEST_F(DemoServiceTest, ACallIsRegisteredConsentedFinalisedAndReviewed) {
  auto client = signed_in_client();
  const Json started = post(client, "/v1/calls/start", {{"platform", "zoom"}, {"contact_id", nullptr}});
  const auto id = started.at("call").at("id").get<std::string>();
  EXPECT_EQ(started["call"]["state"], "awaiting_consent");
  EXPECT_EQ(post(client, "/v1/calls/" + id + "/consent", {{"consent_method", "rep_confirmed_disclosure_v1"}})["call"]
                ["state"],
            "streaming");
  const auto get = [&](std::string path) {
    auto answer = runtime.block_on([&] { return client.get_json<nlohmann::json>(std::move(path), client::Auth::Bearer); });
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().text());
    return answer ? *answer : Json();
  };
  EXPECT_EQ(get("/v1/calls/" + id)["summary"], nullptr) << "no summary before the call ends";
  post(client, "/v1/calls/" + id + "/finalize", {{"duration_seconds", 95}, {"failure_reason", nullptr}});

  const Json detail = get("/v1/calls/" + id);
  EXPECT_EQ(detail["call"]["state"], "ready");
  EXPECT_EQ(detail["call"]["duration_seconds"], 95);
  EXPECT_EQ(detail["summary"]["payload"]["call_summary"], kDemoCallSummary);
  const Json updates = get("/v1/review/updates?call_id=" + id + "&status=proposed&limit=10");
  ASSERT_EQ(updates.size(), 1U);
  EXPECT_EQ(updates[0]["summary"], kDemoPipelineStep);
  const Json actions = get("/v1/crm/actions?call_id=" + id + "&status=all");
  ASSERT_EQ(actions.size(), 1U);
  EXPECT_EQ(actions[0]["title"], kDemoCallTodo);
  EXPECT_EQ(get("/v1/review/updates?call_id=another&status=all"), Json::array());
  // The history holds the finished call first, then the past demo call with its notes and linked customer.
  const Json history = get("/v1/calls/history?limit=5").at("items");
  ASSERT_EQ(history.size(), 2U);
  EXPECT_EQ(history[0]["id"], id);
  EXPECT_EQ(history[1]["id"], demo::kDemoPastCallId);
  EXPECT_FALSE(get("/v1/calls/" + std::string(demo::kDemoPastCallId) + "/notes")["markdown"].get<std::string>().empty());
  const Json linked = get("/v1/calls/" + std::string(demo::kDemoPastCallId) + "/relationships")["participants"];
  EXPECT_TRUE(std::any_of(linked.begin(), linked.end(), [](const Json& person) {
    return person["contact_id"] == kDemoContactId && person["is_rep"] == false;
  }));

  const auto unknown = runtime.block_on([&] {
    return client.post_json<nlohmann::json>("/v1/calls/nope/finalize", Json::object(), client::Auth::Bearer);
  });
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().text().find("not_found"), std::string::npos) << "the finalise recovery looks for it";
}

// What the Ask flow and the inbox send go through: the planned e-mail waits for the user's confirmation, and a
// send the service carried out counts as sent (a send without the provider's proof would be reported as failed).
TEST_F(DemoServiceTest, AnAskedPlanWaitsForConfirmationAndSendsCountAsSent) {
  auto client = signed_in_client();
  protocol::PlanActionRequest ask{"email Jane the 8-seat pricing", std::nullopt, std::nullopt, 0};
  const auto plan = runtime.block_on([&] { return client.plan_action(ask); });
  ASSERT_TRUE(plan) << plan.error().text();
  EXPECT_TRUE(plan->plan.requires_confirm);
  ASSERT_EQ(plan->plan.steps.size(), 1U);
  EXPECT_EQ(plan->plan.steps[0].action, "composio_gmail_send");
  EXPECT_EQ(plan->plan.steps[0].params.at("to"), crm::kDemoContactEmail);

  for (const std::string action : {"composio_gmail_send", "composio_gmail_reply"}) {
    const auto sent = runtime.block_on([&] {
      return client.composio_execute({"", action, {{"email_id", "loop-jane-pricing"}, {"body", "Here it is."}}});
    });
    ASSERT_TRUE(sent) << action << ": " << sent.error().text();
    EXPECT_EQ(act::humanize_composio_result(action, sent->message, false), "Email sent.") << action;
    EXPECT_EQ(act::judge_composio_answer(action, *sent).outcome, act::ProviderOutcome::kDone) << action;
  }

  // Started with mail queued (`voro-dev-service --mail queued`), every send is taken but not yet sent.
  demo::install_assistant_routes(service, clock, {}, DemoMail::kQueued, std::make_shared<demo::BookedProposals>());
  const auto queued = runtime.block_on([&] {
    return client.composio_execute({"", "composio_gmail_send", {{"to", crm::kDemoContactEmail}, {"body", "Hi"}}});
  });
  ASSERT_TRUE(queued) << queued.error().text();
  EXPECT_EQ(act::judge_composio_answer("composio_gmail_send", *queued).outcome, act::ProviderOutcome::kPending);

  // `--mail accepted` and `--mail draft`: a word of the provider's own beside its proof, and a message kept back.
  for (const auto& [mail, outcome] : {std::pair{DemoMail::kAccepted, act::ProviderOutcome::kDone},
                                      std::pair{DemoMail::kDraft, act::ProviderOutcome::kDraft}}) {
    demo::install_assistant_routes(service, clock, {}, mail, std::make_shared<demo::BookedProposals>());
    const auto answer = runtime.block_on([&] {
      return client.composio_execute({"", "composio_gmail_send", {{"to", crm::kDemoContactEmail}, {"body", "Hi"}}});
    });
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(act::judge_composio_answer("composio_gmail_send", *answer).outcome, outcome);
  }
}

// A run that walks a proposal through its reply: the times on the day asked for, and the customer's answer at the
// first check after the proposal went out, once; without them nobody answers.
TEST_F(DemoServiceTest, TheCustomerAnswersAProposalOnlyWhenTheRunAsksHer) {
  auto client = signed_in_client();
  const auto check = [&] {
    return runtime.block_on([&] {
      return client.post_json<protocol::SchedulingCheckRepliesResponse>("/v1/scheduling/check-replies",
                                                                        Json::object(), client::Auth::Bearer);
    });
  };
  const auto propose = [&] {
    protocol::SchedulingSuggestSlotsRequest ask{780, "NZDT", 30, protocol::SchedulingProposalStyle::kDefault};
    auto slots = runtime.block_on([&] { return client.scheduling_suggest_slots(ask); });
    EXPECT_TRUE(slots) << slots.error().text();
    protocol::SchedulingProposalCreateRequest proposal;
    proposal.recipient_email = std::string(crm::kDemoContactEmail);
    proposal.recipient_name = "Jane Doe";
    proposal.proposed_slots = slots->slots;
    EXPECT_TRUE(runtime.block_on([&] {
      return client.post_json<protocol::SchedulingProposalResponse>("/v1/scheduling/proposals", proposal,
                                                                    client::Auth::Bearer);
    }));
    return slots->slots;
  };
  propose();
  EXPECT_TRUE(check()->notifications.empty());

  install_demo_service(service, clock, kDevOtp,
                       DemoScheduling{std::chrono::sys_days{std::chrono::year{2027} / 4 / 5}, true});
  client = signed_in_client();
  // The reply from before the demo booked: her answer to the next proposal is a booking the inbox offers again.
  post(client, "/v1/scheduling/proposals/" + std::string(kDemoRepliedProposalId) + "/booked", Json::object());
  const auto bookings = [&] {
    auto stack = runtime.block_on([&] {
      return client.get_json<protocol::InboxCommandStackResponse>("/v1/inbox/command-stack", client::Auth::Bearer);
    });
    EXPECT_TRUE(stack) << stack.error().text();
    return stack ? std::count_if(stack->rows.begin(), stack->rows.end(),
                                 [](const auto& row) { return row.proposal_id == kDemoRepliedProposalId; })
                 : -1;
  };
  EXPECT_EQ(bookings(), 0);
  const auto slots = propose();
  ASSERT_EQ(slots.size(), 3U);
  EXPECT_EQ(slots.back().start_iso, "2027-04-05T16:00:00+00:00");
  EXPECT_EQ(slots.back().label, "2027-04-05 16:00 UTC");
  const auto answered = check();
  ASSERT_EQ(answered->notifications.size(), 1U);
  EXPECT_EQ(answered->notifications[0].proposal_id, kDemoRepliedProposalId);  // the inbox's scheduling reply
  EXPECT_EQ(answered->notifications[0].slot_index, 2U);
  EXPECT_EQ(answered->notifications[0].selected_start_iso, slots.back().start_iso);
  EXPECT_EQ(bookings(), 1);
  EXPECT_TRUE(check()->notifications.empty());
}

// The scripted stream, the demo voice and the polish, read by the readers the program uses. The program waits for
// both lanes' readiness before it sends any audio, and again for the rep lane after announcing its own format, so
// the stream must report readiness unprompted and per announced format. The call's detail names each line as the
// stream did, so the live view, which merges the two, shows it once.
TEST_F(DemoServiceTest, ScriptedCallStreamDemoVoiceAndPolishReadAsTheProgramReadsThem) {
  auto client = signed_in_client();
  const auto call_id =
      post(client, "/v1/calls/start", {{"platform", "zoom"}, {"contact_id", nullptr}}).at("call").at("id").get<std::string>();
  post(client, "/v1/calls/" + call_id + "/consent", {{"consent_method", "rep_confirmed_disclosure_v1"}});
  const net::WsRequest request{.url = *net::websocket_base_from_api_base(service.base_url()) + "/v1/calls/" +
                                      call_id + "/stream",
                               .headers = {{"authorization", "Bearer token-1"}}};
  const std::optional<std::string> focus = "near-field";
  // Frames read before the format is announced, after it, and after the audio (up to the pong).
  const auto frames = runtime.block_on([&]() -> net::Task<std::vector<std::vector<std::string>>> {
    std::vector<std::vector<std::string>> seen(3);
    auto socket = co_await net::WebSocket::connect(runtime, request);
    if (!socket) co_return seen;
    for (std::size_t phase = 0; phase < seen.size(); ++phase) {
      if (phase == 1) (void)co_await socket->send_text(live::audio_config_control(48000, focus));
      if (phase == 2) {
        (void)co_await socket->send_binary(std::vector<std::uint8_t>(3200, 0));
        (void)co_await socket->send_binary(std::vector<std::uint8_t>(3200, 0));  // spoken once per stream
        (void)co_await socket->send_text(R"({"type":"ping"})");
      }
      const std::size_t wanted = phase == 0 ? 2 : 1;
      while (phase == 2 ? (seen[2].empty() || seen[2].back() != R"({"type":"pong"})") : seen[phase].size() < wanted) {
        auto message = co_await socket->read();
        if (!message || message->kind != net::WsMessageKind::Text) co_return seen;
        seen[phase].push_back(message->data);
      }
    }
    co_return seen;
  });
  ASSERT_EQ(frames[0].size(), 2U);
  ASSERT_EQ(frames[1].size(), 1U);
  ASSERT_EQ(frames[2].size(), 4U);

  live::TranscriptionReadiness ready;
  std::vector<std::string> texts;
  Json spoken_ids = Json::array();
  Json note_ids = Json::array();
  const auto read_phase = [&](const std::vector<std::string>& phase, std::uint32_t rate,
                              const std::optional<std::string>& voice_focus) {
    for (const auto& frame : phase) {
      if (frame == R"({"type":"pong"})") continue;
      const auto message = protocol::json::parse<protocol::live::CallStreamServerMessage>(frame);
      ASSERT_TRUE(message) << frame << ": " << message.error().text();
      if (const auto* status = std::get_if<protocol::live::AudioStatusMessage>(&*message)) {
        ready = live::readiness_after(*status, rate, voice_focus, ready);
      }
      if (const auto* transcript = std::get_if<protocol::live::TranscriptMessage>(&*message)) {
        texts.push_back(transcript->speaker + ": " + transcript->text);
        spoken_ids.push_back(transcript->id);
      }
      if (const auto* notes = std::get_if<protocol::live::LiveNoteBatchMessage>(&*message)) {
        texts.push_back("note: " + notes->batch.items.at(0).text);
        note_ids.push_back(notes->batch.items.at(0).id.value().text());
      }
    }
  };
  read_phase(frames[0], 16000, std::nullopt);
  EXPECT_EQ(ready, (live::TranscriptionReadiness{true, true})) << "both lanes ready before any audio";
  ready.rep = false;  // what announcing another format does to the rep lane
  read_phase(frames[1], 48000, focus);
  EXPECT_EQ(ready, (live::TranscriptionReadiness{true, true})) << "the rep lane ready for the announced format";
  read_phase(frames[2], 48000, focus);
  EXPECT_THAT(texts, ::testing::ElementsAre(std::string("rep: ") + std::string(kDemoRepLine),
                                            std::string("customer: ") + std::string(kDemoCustomerLine),
                                            std::string("note: ") + std::string(kDemoLiveNote)));
  const auto detail = runtime.block_on(
      [&] { return client.get_json<nlohmann::json>("/v1/calls/" + call_id, client::Auth::Bearer); });
  ASSERT_TRUE(detail) << detail.error().text();
  Json detail_ids = Json::array();
  for (const Json& line : detail->at("transcript")) detail_ids.push_back(line.at("id"));
  EXPECT_EQ(detail_ids, spoken_ids);
  // A window that opens mid-call reads the notes sent before it listened from the detail.
  Json detail_note_ids = Json::array();
  for (const Json& note : detail->at("insights")) detail_note_ids.push_back(note.at("id"));
  EXPECT_EQ(detail_note_ids, note_ids);
  const Json voice = post(client, std::string(crm::kDemoVoicePath), {{"contact_id", kDemoContactId}});
  const auto read = protocol::json::from_value<crm::DemoVoiceResponse>(voice);
  ASSERT_TRUE(read) << read.error().text();
  ASSERT_EQ(read->lines.size(), 1U);
  EXPECT_EQ(base64_decode(read->lines[0].audio_base64)->size(), 16000U) << "half a second of 16-bit 16 kHz audio";
  EXPECT_EQ(post(client, "/v1/dictation/transform", {{"text", "  send the quote today "}, {"operation", "dictate"}}),
            (Json{{"text", "Send the quote today."}}));
}

}  // namespace
}  // namespace voro::testing
