#include "protocol/composio.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/text.h"
#include "protocol/json/record.h"

namespace voro::protocol {
namespace {

// The statuses that say the action was carried out.
constexpr std::array<std::string_view, 11> kDoneStatuses = {"ok",       "success", "succeeded", "successful",
                                                            "completed", "complete", "done",      "sent",
                                                            "created",   "updated",  "deleted"};

// Where an error object keeps its sentence.
constexpr std::array<std::string_view, 4> kErrorTextKeys = {"message", "error", "detail", "description"};

// What an `error` value says, or none when it says nothing (null, false, 0, a blank text, an empty object or list).
std::optional<std::string> error_text(const nlohmann::json& error) {
  if (error.is_null() || (error.is_boolean() && !error.get<bool>())) return std::nullopt;
  if (error.is_string()) {
    const std::string_view text = trim(error.get_ref<const std::string&>());
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
  }
  if (error.is_number()) return error == 0 ? std::nullopt : std::optional<std::string>(error.dump());
  if (error.empty()) return std::nullopt;
  if (error.is_object()) {
    for (const std::string_view key : kErrorTextKeys) {
      const auto found = error.find(key);
      if (found == error.end()) continue;
      if (auto text = error_text(*found); text && found->is_string()) return text;
    }
  }
  return error.is_boolean() ? std::string() : error.dump();
}

}  // namespace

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
      json::required<&ComposioExecuteResponse::status>("status"),
      json::required<&ComposioExecuteResponse::message>("message"),
      json::optional<&ComposioExecuteResponse::error>("error"),
      json::optional<&ComposioExecuteResponse::successful>("successful"),
  });
  return desc;
}

std::optional<std::string> execute_failure(const ComposioExecuteResponse& response) {
  const std::optional<std::string> error = response.error ? error_text(*response.error) : std::nullopt;
  if (error) return error;
  const std::optional<bool> successful =
      response.successful && response.successful->is_boolean() ? std::optional(response.successful->get<bool>())
                                                                 : std::nullopt;
  const std::string status = ascii_lower(trim(response.status));
  const bool done = std::find(kDoneStatuses.begin(), kDoneStatuses.end(), status) != kDoneStatuses.end() ||
                    (status.empty() && successful == true);
  if (done && successful != false) return std::nullopt;
  return response.message;
}

}  // namespace voro::protocol
