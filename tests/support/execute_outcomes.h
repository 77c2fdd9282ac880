// One table of /v1/composio/execute answers for a Gmail send and what became of the send, read by every caller that
// judges such an answer: the rule itself (tests/act/provider_outcome_test.cpp), a confirmed plan
// (tests/act/confirm_test.cpp), the proposal send (tests/act/scheduling_follow_through_test.cpp) and the inbox reply
// (tests/crm/home_commands_test.cpp). Each caller checks its own reaction to the outcomes: done and pending count as
// sent (a pending send is shown as not yet confirmed, never as a failure to send again), a draft and a failure do
// not.
#pragma once

#include <string_view>

#include "act/provider_outcome.h"

namespace voro::testing {

struct ExecuteOutcomeRow {
  std::string_view answer;  // the answer's JSON
  act::ProviderOutcome outcome;
  std::string_view reason;  // when failed: the reason the service gave, before redaction ("" for none)
};

inline constexpr ExecuteOutcomeRow kGmailSendOutcomes[] = {
    {R"({"status":"ok","message":"Email sent."})", act::ProviderOutcome::kDone, ""},
    {R"({"status":"SUCCESS","message":"Email sent.","errors":[]})", act::ProviderOutcome::kDone, ""},
    {R"({"status":"","message":"Email sent.","successful":"true"})", act::ProviderOutcome::kDone, ""},
    {R"({"status":"ok","message":"{\"data\":{\"id\":\"m1\",\"threadId\":\"t1\"},\"error\":null,\"successful\":true}"})",
     act::ProviderOutcome::kDone, ""},
    // A word nothing here knows does not outweigh the provider's flag or its proof.
    {R"({"status":"accepted","successful":true,"message":"{\"id\":\"m1\",\"threadId\":\"t1\",\"labelIds\":[\"SENT\"]}"})",
     act::ProviderOutcome::kDone, ""},
    {R"({"status":"scheduled","message":"{\"id\":\"m1\",\"threadId\":\"t1\",\"labelIds\":[\"SENT\"]}"})",
     act::ProviderOutcome::kDone, ""},
    {R"({"message":"{\"id\":\"m1\",\"labelIds\":[\"sent\"]}"})", act::ProviderOutcome::kDone, ""},
    // Taken by the provider, not sent yet: the status says so, or the provider's words do; or nothing says either.
    {R"({"status":"queued","message":"Email queued for delivery."})", act::ProviderOutcome::kPending, ""},
    {R"({"status":"Pending","message":"Send status pending"})", act::ProviderOutcome::kPending, ""},
    {R"({"status":"queued","message":"{\"id\":\"m1\"}"})", act::ProviderOutcome::kPending, ""},
    {R"({"status":"ok","message":"Email queued, finishing send"})", act::ProviderOutcome::kPending, ""},
    {R"({"status":"","message":"Will retry send in 5 minutes"})", act::ProviderOutcome::kPending, ""},
    {R"({"status":"accepted","message":"{\"id\":\"m1\"}"})", act::ProviderOutcome::kPending, ""},
    {R"({"status":"scheduled","message":"Will go out at 9:00."})", act::ProviderOutcome::kPending, ""},
    // Kept as a draft: not sent, whatever the status says.
    {R"({"status":"ok","successful":true,"message":"{\"id\":\"m1\",\"threadId\":\"t1\",\"labelIds\":[\"DRAFT\"]}"})",
     act::ProviderOutcome::kDraft, ""},
    {R"({"status":"accepted","message":"{\"id\":\"r1\",\"message\":{\"id\":\"m1\",\"threadId\":\"t1\",\"label_ids\":[\"draft\"]}}"})",
     act::ProviderOutcome::kDraft, ""},
    // The provider's verdict wherever the answer carries it, whatever the status says.
    {R"({"status":"ok","message":"Email sent.","errors":["Gmail API: 429 rate limit"]})",
     act::ProviderOutcome::kFailed, "Gmail API: 429 rate limit"},
    {R"({"status":"ok","message":"Email sent.","errors":[null,{"message":"invalid recipient"}]})",
     act::ProviderOutcome::kFailed, "invalid recipient"},
    {R"({"status":"success","message":"not sent","successful":"false"})", act::ProviderOutcome::kFailed, "not sent"},
    {R"({"status":"queued","message":"Email queued for delivery.","error":"quota exceeded"})",
     act::ProviderOutcome::kFailed, "quota exceeded"},
    {R"({"status":"ok","message":"{\"data\":{},\"errors\":[\"Gmail API: 403\"],\"successful\":false}"})",
     act::ProviderOutcome::kFailed, "Gmail API: 403"},
    {R"({"status":"ok","message":"{\"data\":{},\"successful\":\"false\"}"})", act::ProviderOutcome::kFailed, ""},
    {R"({"status":"failed","message":"Email queued for delivery"})", act::ProviderOutcome::kFailed,
     "Email queued for delivery"},
    {R"({"status":"Rejected","successful":true,"message":"{\"id\":\"m1\",\"threadId\":\"t1\",\"labelIds\":[\"SENT\"]}"})",
     act::ProviderOutcome::kFailed, R"({"id":"m1","threadId":"t1","labelIds":["SENT"]})"},
};

}  // namespace voro::testing
