#pragma once
// The records of the user's outside-service connections, which the Voro service holds and acts through on the
// user's behalf (the program never talks to the integration service itself). All routes are POST.
//
//   route                         request body                  response body
//   /v1/composio/connect/begin    ComposioConnectBeginRequest   ComposioConnectBeginResponse
//   /v1/composio/connect/sync     {}                            ComposioConnectSyncResponse
//   /v1/composio/connections      {}                            ComposioConnectionsResponse
//   /v1/composio/disconnect       ComposioDisconnectRequest     ComposioConnectionsResponse
//   /v1/composio/execute          ComposioExecuteRequest        ComposioExecuteResponse
// Providers, statuses, actions and their params are the services' vocabulary, carried as opaque texts and values.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

struct ComposioConnectBeginRequest {
  std::string provider;
  std::optional<std::string> redirect_uri;  // the loopback callback http://127.0.0.1:<port>/composio/callback
};
const json::RecordDesc& describe(json::Tag<ComposioConnectBeginRequest>);

struct ComposioConnectBeginResponse {
  std::string redirect_url;  // the sign-in page opened in the user's browser
  std::optional<std::string> connection_id;
};
const json::RecordDesc& describe(json::Tag<ComposioConnectBeginResponse>);

// Also the element of the bare arrays the connection commands hand to the web interface.
struct ComposioConnection {
  std::string id;        // what disconnect and execute send as `connection_id`
  std::string provider;  // scheduling looks for exactly "gmail" and "google_calendar"
  std::string status;
  std::optional<std::string> account_label;
};
const json::RecordDesc& describe(json::Tag<ComposioConnection>);

// A missing or null list fails: it is not an empty list.
struct ComposioConnectSyncResponse {
  std::vector<ComposioConnection> connections;
};
const json::RecordDesc& describe(json::Tag<ComposioConnectSyncResponse>);

struct ComposioConnectionsResponse {
  std::vector<ComposioConnection> connections;
};
const json::RecordDesc& describe(json::Tag<ComposioConnectionsResponse>);

struct ComposioDisconnectRequest {
  std::string connection_id;
};
const json::RecordDesc& describe(json::Tag<ComposioDisconnectRequest>);

struct ComposioExecuteRequest {
  std::string connection_id;  // empty when the sender names none
  std::string action;         // for example "composio_gmail_send"
  nlohmann::json params;      // written as held, an object's keys in ascending order
};
const json::RecordDesc& describe(json::Tag<ComposioExecuteRequest>);

// `message` may hold the service's result as JSON text; the callers look into it, the record does not. The service
// may also pass on the provider's own verdict: an `error` (a text or an object), a list of `errors` and a
// `successful` flag.
struct ComposioExecuteResponse {
  std::string status;
  std::string message;
  std::optional<nlohmann::json> error;
  std::optional<nlohmann::json> errors;
  std::optional<nlohmann::json> successful;
};
const json::RecordDesc& describe(json::Tag<ComposioExecuteResponse>);

// What became of the action an execute answer reports on. Pending is neither: the provider took the action but has
// not carried it out yet (a send it queued), so the user must not be told to do it again, nor that it is done.
enum class ExecuteState { kDone, kPending, kFailed };

struct ExecuteOutcome {
  ExecuteState state;
  std::string reason;  // when failed: the service's reason as it came (possibly blank), for the caller to redact
};

// Read in this order, the first that holds deciding:
// 1. Failed when the answer, or the JSON object its `message` holds, carries a failure: an `error` or `errors` that
//    says anything (not null, false, 0, blank, empty), or `successful` false (also the text "false"). The reason is
//    the error's own text; for `successful` false the answer's `message`, or blank when the message held the flag.
// 2. Pending when the status says the action is under way ("queued", "pending", "in_progress", "processing" in any
//    letter case), or when the status does not say otherwise (a word of success, or blank) and the message reads
//    as pending (`gmail_message_is_pending`).
// 3. Done when the status is one of the words of success ("ok", "success", "succeeded", "completed", "done", "sent",
//    "created", ... in any letter case), or blank beside `successful` true.
// 4. Failed otherwise ("failed", "rejected", "cancelled", "timeout", "partial_failure", a status never seen
//    before), because nothing in the answer says the action was carried out; the reason is the `message`.
ExecuteOutcome execute_outcome(const ComposioExecuteResponse& response);

// The provider's words for a send it queued or is still finishing ("Email queued for delivery", "Send status
// pending", "Finishing send", "Will retry send"), in any letter case.
bool gmail_message_is_pending(std::string_view text);

}  // namespace voro::protocol
