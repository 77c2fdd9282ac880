#include "protocol/composio.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<ComposioConnectBeginRequest>) {
  static const json::RecordDesc desc = json::record<ComposioConnectBeginRequest>("ComposioConnectBeginRequest", {
      json::required<&ComposioConnectBeginRequest::provider>("provider"),
      json::optional<&ComposioConnectBeginRequest::redirect_uri>("redirect_uri"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ComposioConnectBeginResponse>) {
  static const json::RecordDesc desc = json::record<ComposioConnectBeginResponse>("ComposioConnectBeginResponse", {
      json::required<&ComposioConnectBeginResponse::redirect_url>("redirect_url"),
      json::optional<&ComposioConnectBeginResponse::connection_id>("connection_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ComposioConnection>) {
  static const json::RecordDesc desc = json::record<ComposioConnection>("ComposioConnection", {
      json::required<&ComposioConnection::id>("id"),
      json::required<&ComposioConnection::provider>("provider"),
      json::required<&ComposioConnection::status>("status"),
      json::optional<&ComposioConnection::account_label>("account_label"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ComposioConnectSyncResponse>) {
  static const json::RecordDesc desc = json::record<ComposioConnectSyncResponse>("ComposioConnectSyncResponse", {
      json::required<&ComposioConnectSyncResponse::connections>("connections"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ComposioConnectionsResponse>) {
  static const json::RecordDesc desc = json::record<ComposioConnectionsResponse>("ComposioConnectionsResponse", {
      json::required<&ComposioConnectionsResponse::connections>("connections"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ComposioDisconnectRequest>) {
  static const json::RecordDesc desc = json::record<ComposioDisconnectRequest>("ComposioDisconnectRequest", {
      json::required<&ComposioDisconnectRequest::connection_id>("connection_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ComposioExecuteRequest>) {
  static const json::RecordDesc desc = json::record<ComposioExecuteRequest>("ComposioExecuteRequest", {
      json::required<&ComposioExecuteRequest::connection_id>("connection_id"),
      json::required<&ComposioExecuteRequest::action>("action"),
      json::required<&ComposioExecuteRequest::params>("params"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ComposioExecuteResponse>) {
  static const json::RecordDesc desc = json::record<ComposioExecuteResponse>("ComposioExecuteResponse", {
      json::defaulted<&ComposioExecuteResponse::status>("status"),
      json::required<&ComposioExecuteResponse::message>("message"),
      json::optional<&ComposioExecuteResponse::error>("error"),
      json::optional<&ComposioExecuteResponse::errors>("errors"),
      json::optional<&ComposioExecuteResponse::successful>("successful"),
  });
  return desc;
}

}  // namespace voro::protocol
