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
// The statuses that say the provider took the action and has yet to carry it out.
constexpr std::array<std::string_view, 4> kPendingStatuses = {"queued", "pending", "in_progress", "processing"};
// The provider's words for a send that is queued or still being finished.
constexpr std::array<std::string_view, 4> kPendingWords = {"email queued", "send status pending", "finishing send",
                                                           "retry send"};

// Where an error object keeps its sentence.
constexpr std::array<std::string_view, 4> kErrorTextKeys = {"message", "error", "detail", "description"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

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

// What a list of `errors` says: its first entry that says anything. One error in place of the list reads as one.
std::optional<std::string> errors_text(const nlohmann::json& errors) {
  if (!errors.is_array()) return error_text(errors);
  for (const nlohmann::json& entry : errors) {
    if (auto text = error_text(entry)) return text;
  }
  return std::nullopt;
}

// `successful` as a flag, also when it came as the text "true" or "false"; none for anything else.
std::optional<bool> flag(const nlohmann::json* value) {
  if (!value) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  if (!value->is_string()) return std::nullopt;
  const std::string text = ascii_lower(trim(value->get_ref<const std::string&>()));
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

// The provider's verdict where an answer can carry it.
struct Verdict {
  const nlohmann::json* error = nullptr;
  const nlohmann::json* errors = nullptr;
  const nlohmann::json* successful = nullptr;
};

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// What a verdict's `error` or `errors` says, or none.
std::optional<std::string> reported_error(const Verdict& verdict) {
  if (auto text = verdict.error ? error_text(*verdict.error) : std::nullopt) return text;
  return verdict.errors ? errors_text(*verdict.errors) : std::nullopt;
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
      json::optional<&ComposioExecuteResponse::errors>("errors"),
      json::optional<&ComposioExecuteResponse::successful>("successful"),
  });
  return desc;
}

ExecuteOutcome execute_outcome(const ComposioExecuteResponse& response) {
  const Verdict answer{response.error ? &*response.error : nullptr, response.errors ? &*response.errors : nullptr,
                       response.successful ? &*response.successful : nullptr};
  if (auto error = reported_error(answer)) return {ExecuteState::kFailed, std::move(*error)};
  if (flag(answer.successful) == false) return {ExecuteState::kFailed, response.message};
  // The service may pass the provider's raw result on as the message, with the provider's verdict inside it.
  const nlohmann::json inner = nlohmann::json::parse(response.message, nullptr, false);
  if (inner.is_object()) {
    const Verdict provider{member(inner, "error"), member(inner, "errors"), member(inner, "successful")};
    if (auto error = reported_error(provider)) return {ExecuteState::kFailed, std::move(*error)};
    if (flag(provider.successful) == false) return {ExecuteState::kFailed, ""};
  }
  const std::string status = ascii_lower(trim(response.status));
  const bool done_word = listed(kDoneStatuses, status);
  const bool pending_words = (done_word || status.empty()) && gmail_message_is_pending(response.message);
  if (listed(kPendingStatuses, status) || pending_words) return {ExecuteState::kPending, ""};
  if (done_word || (status.empty() && flag(answer.successful) == true)) return {ExecuteState::kDone, ""};
  return {ExecuteState::kFailed, response.message};
}

bool gmail_message_is_pending(std::string_view text) {
  const std::string lowered = ascii_lower(trim(text));
  return std::any_of(kPendingWords.begin(), kPendingWords.end(),
                     [&](std::string_view words) { return contains(lowered, words); });
}

}  // namespace voro::protocol
