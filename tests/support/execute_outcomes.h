// One table of /v1/composio/execute answers for a Gmail send and what became of the send, read by every caller that
// judges such an answer: the record's own rule (tests/protocol), a confirmed plan (tests/act/confirm_test.cpp), the
// proposal send (tests/act/scheduling_follow_through_test.cpp) and the inbox reply (tests/crm/home_commands_test.cpp).
// Each caller checks its own reaction to the three outcomes: done and pending count as sent (a pending send is shown
// as not yet confirmed, never as a failure to send again), failed does not.
#pragma once

#include <string_view>

#include "protocol/composio.h"

namespace voro::testing {

struct ExecuteOutcomeRow {
  std::string_view answer;  // the answer's JSON
  protocol::ExecuteState outcome;
  std::string_view reason;  // when failed: the reason the service gave, before redaction ("" for none)
};

inline constexpr ExecuteOutcomeRow kGmailSendOutcomes[] = {
    {R"({"status":"ok","message":"Email sent."})", protocol::ExecuteState::kDone, ""},
    {R"({"status":"SUCCESS","message":"Email sent.","errors":[]})", protocol::ExecuteState::kDone, ""},
    {R"({"status":"","message":"Email sent.","successful":"true"})", protocol::ExecuteState::kDone, ""},
    {R"({"status":"ok","message":"{\"data\":{\"id\":\"m1\",\"threadId\":\"t1\"},\"error\":null,\"successful\":true}"})",
     protocol::ExecuteState::kDone, ""},
    // Taken by the provider, not sent yet: the status says so, or the provider's words do.
    {R"({"status":"queued","message":"Email queued for delivery."})", protocol::ExecuteState::kPending, ""},
    {R"({"status":"Pending","message":"Send status pending"})", protocol::ExecuteState::kPending, ""},
    {R"({"status":"queued","message":"{\"id\":\"m1\"}"})", protocol::ExecuteState::kPending, ""},
    {R"({"status":"ok","message":"Email queued, finishing send"})", protocol::ExecuteState::kPending, ""},
    {R"({"status":"","message":"Will retry send in 5 minutes"})", protocol::ExecuteState::kPending, ""},
    // The provider's verdict wherever the answer carries it, whatever the status says.
    {R"({"status":"ok","message":"Email sent.","errors":["Gmail API: 429 rate limit"]})",
     protocol::ExecuteState::kFailed, "Gmail API: 429 rate limit"},
    {R"({"status":"ok","message":"Email sent.","errors":[null,{"message":"invalid recipient"}]})",
     protocol::ExecuteState::kFailed, "invalid recipient"},
    {R"({"status":"success","message":"not sent","successful":"false"})", protocol::ExecuteState::kFailed, "not sent"},
    {R"({"status":"queued","message":"Email queued for delivery.","error":"quota exceeded"})",
     protocol::ExecuteState::kFailed, "quota exceeded"},
    {R"({"status":"ok","message":"{\"data\":{},\"errors\":[\"Gmail API: 403\"],\"successful\":false}"})",
     protocol::ExecuteState::kFailed, "Gmail API: 403"},
    {R"({"status":"ok","message":"{\"data\":{},\"successful\":\"false\"}"})", protocol::ExecuteState::kFailed, ""},
    {R"({"status":"failed","message":"Email queued for delivery"})", protocol::ExecuteState::kFailed,
     "Email queued for delivery"},
};

}  // namespace voro::testing
