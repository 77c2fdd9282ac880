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
// `successful` flag. What the answer means is read in one place (act/provider_outcome.h).
struct ComposioExecuteResponse {
  std::string status;  // absent reads as ""
  std::string message;
  std::optional<nlohmann::json> error;
  std::optional<nlohmann::json> errors;
  std::optional<nlohmann::json> successful;
};
const json::RecordDesc& describe(json::Tag<ComposioExecuteResponse>);

}  // namespace voro::protocol
