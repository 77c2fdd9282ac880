#include "act/provider_outcome.h"

#include <gtest/gtest.h>

#include <fstream>

#include "act/scheduling_send.h"
#include "protocol/json/record.h"
#include "support/execute_outcomes.h"
#include "support/test_paths.h"

namespace voro::act {
namespace {

TEST(ProviderOutcome, EveryStatusWordFlagAndEvidenceHasOneOutcome) {
  constexpr ProviderOutcome D = ProviderOutcome::kDone;
  constexpr ProviderOutcome R = ProviderOutcome::kDraft;
  constexpr ProviderOutcome P = ProviderOutcome::kPending;
  constexpr ProviderOutcome F = ProviderOutcome::kFailed;

  // What the answer carries besides its status and `successful`, and the step it answers.
  struct Evidence {
    const char* name;
    const char* action;
    const char* fields;  // JSON members added to the answer
  };
  constexpr Evidence kEvidence[] = {
      {"none, Gmail", "composio_gmail_send", R"("message":"Working on it")"},
      {"none, calendar", "composio_calendar_create_event", R"("message":"Working on it")"},
      {"SENT id", "composio_gmail_send", R"("message":"{\"id\":\"m1\",\"threadId\":\"t1\",\"labelIds\":[\"SENT\"]}")"},
      {"DRAFT id", "composio_gmail_reply",
       R"("message":"{\"id\":\"r1\",\"message\":{\"id\":\"m1\",\"threadId\":\"t1\",\"labelIds\":[\"DRAFT\"]}}")"},
      {"event id", "composio_calendar_create_event", R"("message":"{\"id\":\"e1\",\"kind\":\"calendar#event\"}")"},
      {"error field", "composio_gmail_send", R"("message":"Email sent.","error":"quota exceeded")"},
  };

  struct Row {
    const char* status;      // the `status` member, or "" for none
    const char* successful;  // the `successful` member, or "" for none
    ProviderOutcome expected[6];  // one per evidence
  };

  // Status word (known done, known pending, known failure, unknown, absent) x `successful` x evidence. An explicit
  // failure wins; then a draft; then the words of waiting; then a word of success, `successful` true or the proof;
  // anything else is pending, never done and never failed.
  //                                                  none-G none-C SENT DRAFT event error
  constexpr Row kTable[] = {
      {R"("status":"ok")", R"("successful":true)", {D, D, D, R, D, F}},
      {R"("status":"ok")", R"("successful":false)", {F, F, F, F, F, F}},
      {R"("status":"ok")", "", {D, D, D, R, D, F}},
      {R"("status":"Queued")", R"("successful":true)", {P, P, P, R, P, F}},
      {R"("status":"queued")", R"("successful":"false")", {F, F, F, F, F, F}},
      {R"("status":"in progress")", "", {P, P, P, R, P, F}},
      {R"("status":"failed")", R"("successful":true)", {F, F, F, F, F, F}},
      {R"("status":"Rejected:")", R"("successful":false)", {F, F, F, F, F, F}},
      {R"("status":"partial_failure")", "", {F, F, F, F, F, F}},
      {R"("status":"accepted")", R"("successful":true)", {D, D, D, R, D, F}},
      {R"("status":"scheduled")", R"("successful":false)", {F, F, F, F, F, F}},
      {R"("status":"scheduled")", "", {P, P, D, R, D, F}},
      {R"("status":"")", R"("successful":"TRUE")", {D, D, D, R, D, F}},
      {"", R"("successful":false)", {F, F, F, F, F, F}},
      {"", "", {P, P, D, R, D, F}},
      {R"("status":"accepted")", R"("successful":"yes")", {P, P, D, R, D, F}},
  };
  const auto answer_json = [](const Row& row, const Evidence& evidence) {
    std::string members = evidence.fields;
    for (const char* member : {row.status, row.successful}) {
      if (*member != '\0') members += std::string(",") + member;
    }
    return "{" + members + "}";
  };
  for (const Row& row : kTable) {
    for (std::size_t column = 0; column < std::size(kEvidence); ++column) {
      const Evidence& evidence = kEvidence[column];
      const std::string text = answer_json(row, evidence);
      const auto answer = protocol::json::parse<protocol::ComposioExecuteResponse>(text);
      ASSERT_TRUE(answer) << text;
      const StepResult result = judge_composio_answer(evidence.action, *answer);
      EXPECT_EQ(result.outcome, row.expected[column]) << evidence.name << " " << text << " -> " << result.text;
      // The sentence tells the outcome too: a page that is shown only the sentence shows pending as pending.
      EXPECT_FALSE(result.text.empty()) << text;
      EXPECT_EQ(is_pending_text(result.text), result.outcome == P) << text << " -> " << result.text;
      if (result.outcome == R) {
        EXPECT_EQ(result.text, kSavedAsDraft) << text;
      }
    }
  }
}

// The sentences each outcome gives, redacted.
TEST(ProviderOutcome, EachOutcomeSaysWhatBecameOfTheStep) {
  constexpr ProviderOutcome D = ProviderOutcome::kDone;
  constexpr ProviderOutcome P = ProviderOutcome::kPending;
  constexpr ProviderOutcome F = ProviderOutcome::kFailed;
  const std::tuple<const char*, const char*, ProviderOutcome, const char*> cases[] = {
      {"composio_gmail_send",
       R"({"status":"accepted","successful":true,"message":"{\"id\":\"m1\",\"threadId\":\"t1\",\"labelIds\":[\"SENT\"]}"})",
       D, "Email sent."},
      {"composio_gmail_send", R"({"status":"accepted","message":"Working on it"})", P,
       "Send status pending: Gmail didn't confirm the send. Check Sent before trying again."},
      {"composio_gmail_send", R"({"status":"queued","message":"Working on it"})", P, "Email queued for delivery."},
      {"composio_calendar_create_event", R"({"status":"pending","message":""})", P,
       "Google Calendar hasn't confirmed this yet. Check it before trying again."},
      {"composio_calendar_create_event", R"({"status":"scheduled","message":"{\"id\":\"e1\"}"})", D,
       "Calendar invite sent."},
      {"composio_calendar_delete_event", R"({"status":"scheduled","message":"{\"id\":\"e1\"}"})", P,
       "Google Calendar hasn't confirmed this yet. Check it before trying again."},
      {"composio_calendar_update_event", R"({"status":"failed","message":"token=abc123 expired"})", F,
       "token=[redacted] expired"},
      {"composio_gmail_reply", R"({"status":"ok","message":"{\"data\":{},\"successful\":false}"})", F,
       "Gmail couldn't complete this action. Try again in a moment."},
  };
  for (const auto& [action, text, outcome, sentence] : cases) {
    const auto answer = protocol::json::parse<protocol::ComposioExecuteResponse>(text);
    ASSERT_TRUE(answer) << text;
    const StepResult result = judge_composio_answer(action, *answer);
    EXPECT_EQ(result.outcome, outcome) << text;
    EXPECT_EQ(result.text, sentence) << text;
  }
}

// Status words are read whatever their case, spacing and punctuation; the error's own sentence is the reason.
TEST(ProviderOutcome, StatusWordsAndErrorsInEverySpelling) {
  constexpr ProviderOutcome D = ProviderOutcome::kDone;
  constexpr ProviderOutcome P = ProviderOutcome::kPending;
  constexpr ProviderOutcome F = ProviderOutcome::kFailed;
  const std::tuple<const char*, ProviderOutcome, const char*> cases[] = {
      {R"({"status":" Succeeded ","message":"m"})", D, ""},
      {R"({"status":"COMPLETED","message":"m"})", D, ""},
      {R"({"status":"ok","message":"m","error":null,"errors":["",null,{}],"successful":null})", D, ""},
      {R"({"status":"IN-PROGRESS","message":"m"})", P, ""},
      {R"({"status":"queued-ish","message":"m"})", P, ""},
      {R"({"status":"Timed Out","message":"m"})", F, "m"},
      {R"({"status":"not sent","message":"m"})", F, "m"},
      {R"({"status":"request_error","message":"no permission: 403"})", F, "no permission: 403"},
      {R"({"status":"success","message":"m","error":{"message":"invalid_grant","code":401}})", F, "invalid_grant"},
      {R"({"status":"success","message":"m","error":{"code":401}})", F, R"({"code":401})"},
      {R"({"status":"ok","message":"m","errors":{"attendees":["not an address"]}})", F,
       R"({"attendees":["not an address"]})"},
      {R"({"status":"created","message":"{\"error\":{\"message\":\"Calendar quota\"},\"id\":\"e1\"}"})", F,
       "Calendar quota"},
  };
  for (const auto& [text, outcome, reason] : cases) {
    const auto answer = protocol::json::parse<protocol::ComposioExecuteResponse>(text);
    ASSERT_TRUE(answer) << text;
    const StepResult result = judge_composio_answer("composio_calendar_update_event", *answer);
    EXPECT_EQ(result.outcome, outcome) << text;
    if (outcome == F) {
      EXPECT_EQ(result.text, reason) << text;
    }
  }
}

// The page tells pending from done by the same words (tests/contracts/outcome_texts.json, read by its tests too).
TEST(ProviderOutcome, ThePageReadsPendingByTheSameWords) {
  std::ifstream in(voro::testing::test_path(VORO_CONTRACTS_DIR) / "outcome_texts.json");
  const auto fixture = nlohmann::json::parse(in);
  EXPECT_EQ(fixture.at("pending_marks").get<std::vector<std::string>>(),
            std::vector<std::string>(kPendingMarks.begin(), kPendingMarks.end()));
  for (const auto& text : fixture.at("pending")) EXPECT_TRUE(is_pending_text(text.get<std::string>())) << text;
  for (const auto& text : fixture.at("done")) EXPECT_FALSE(is_pending_text(text.get<std::string>())) << text;
  EXPECT_TRUE(is_pending_text(kProposalPendingText));
  EXPECT_FALSE(is_pending_text(kProposalSentText));
}

TEST(ProviderOutcome, TheSharedGmailTableHoldsForTheRule) {
  for (const auto& row : voro::testing::kGmailSendOutcomes) {
    const auto answer = protocol::json::parse<protocol::ComposioExecuteResponse>(row.answer);
    ASSERT_TRUE(answer) << row.answer;
    EXPECT_EQ(judge_composio_answer("composio_gmail_send", *answer).outcome, row.outcome) << row.answer;
  }
}

}  // namespace
}  // namespace voro::act
