#include "ask/ask.h"

#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "base/unicode_text.h"
#include "protocol/json/record.h"
#include "scheduling/reference_time.h"

namespace voro::ask {
namespace {

std::string trimmed_and_cut(std::string_view text) {
  return std::string(first_chars(trim(text), kMessageChars));
}

protocol::Message message(protocol::MessageRole role, std::string content) {
  return protocol::Message{role, std::move(content)};
}

}  // namespace

const protocol::json::RecordDesc& describe(protocol::json::Tag<AskConversationTurn>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<AskConversationTurn>("AskConversationTurn", {
      json::required<&AskConversationTurn::user>("user"),
      json::required<&AskConversationTurn::assistant>("assistant"),
  });
  return desc;
}

const protocol::json::RecordDesc& describe(protocol::json::Tag<AskResponse>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<AskResponse>("AskResponse", {
      json::required<&AskResponse::content>("content"),
      json::optional<&AskResponse::guide>("guide").null_when_none(),
  });
  return desc;
}

const protocol::json::RecordDesc& describe(protocol::json::Tag<AskCommandError>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<AskCommandError>("AskCommandError", {
      json::required<&AskCommandError::message>("message"),
      json::required<&AskCommandError::code>("code"),
      json::required<&AskCommandError::retryable>("retryable"),
      json::optional<&AskCommandError::reference_id>("referenceId"),
  });
  return desc;
}

AskCommandError AskCommandError::timeout() {
  return {"Voro took too long to answer. Your question is still here — try again.", "ask_timeout", true, {}};
}

AskCommandError AskCommandError::internal(std::string message) {
  return {std::move(message), "ask_internal", true, {}};
}

AskCommandError AskCommandError::from(const client::ClientError& error) {
  if (const auto* http = error.as<client::HttpFailure>()) {
    if (http->timeout) return {"Voro took too long to answer. Try again.", "ask_timeout", true, {}};
    if (http->connect) {
      return {"Voro cannot reach the server. Check your connection and try again.", "ask_network", true, {}};
    }
    return {"Voro could not complete that request. Try again.", "ask_network", true, {}};
  }
  if (error.as<client::SessionError>() != nullptr) {
    return {"Your session needs to be refreshed. Sign in again.", "session_expired", false, {}};
  }
  if (const auto* api = error.as<client::ApiFailure>()) {
    const bool retryable = api->status == 429 || (api->status >= 500 && api->status <= 599);
    return {api->body.error, api->body.code.value_or(fmt::format("ask_http_{}", api->status)), retryable,
            api->body.request_id ? api->body.request_id : api->body.trace_id};
  }
  return {"Sign in to continue.", "not_authenticated", false, {}};
}

std::optional<std::vector<context::CaptureRecord>> useful_capture_records(context::ContextEngine& engine) {
  auto records = engine.history(kUsefulCaptures);
  if (!records) return std::nullopt;
  std::vector<context::CaptureRecord> useful;
  for (auto& record : *records) {
    if (record.a11y_text && !trim(*record.a11y_text).empty()) useful.push_back(std::move(record));
  }
  if (useful.empty()) return std::nullopt;
  return useful;
}

std::optional<protocol::RequestContext> build_context(context::ContextEngine& engine) {
  const auto records = useful_capture_records(engine);
  if (!records) return std::nullopt;
  const auto& newest = records->front();
  return protocol::RequestContext{newest.app_name, newest.window_title, truncate_text(newest.a11y_text, kContextTextChars),
                                  newest.id};
}

std::optional<std::vector<protocol::ContextSnapshot>> build_context_history(context::ContextEngine& engine) {
  const auto records = useful_capture_records(engine);
  if (!records) return std::nullopt;
  std::vector<protocol::ContextSnapshot> history;
  for (const auto& record : *records) {
    history.push_back(protocol::ContextSnapshot{record.app_name, record.window_title,
                                                truncate_text(record.a11y_text, kHistoryTextChars),
                                                record.created_at_ms});
  }
  return history;
}

std::optional<std::string> truncate_text(const std::optional<std::string>& text, std::size_t max_chars) {
  if (!text) return std::nullopt;
  const auto cut = cut_after_chars(*text, max_chars);
  if (!cut) return *text;
  return fmt::format("{}…", std::string_view(*text).substr(0, *cut));
}

std::vector<protocol::Message> build_ask_messages(const std::optional<std::vector<AskConversationTurn>>& history,
                                                  const std::string& question) {
  std::vector<protocol::Message> messages;
  if (history) {
    const std::size_t skip = history->size() > kConversationTurns ? history->size() - kConversationTurns : 0;
    for (std::size_t i = skip; i < history->size(); ++i) {
      std::string user = trimmed_and_cut((*history)[i].user);
      std::string assistant = trimmed_and_cut((*history)[i].assistant);
      if (user.empty() || assistant.empty()) continue;
      messages.push_back(message(protocol::MessageRole::kUser, std::move(user)));
      messages.push_back(message(protocol::MessageRole::kAssistant, std::move(assistant)));
    }
  }
  messages.push_back(message(protocol::MessageRole::kUser, trimmed_and_cut(question)));
  return messages;
}

net::Task<Result<AskResponse, AskCommandError>> complete_ask(ipc::App& app, GatewayHandle& gateway,
                                                             net::Runtime& runtime, AskRequest request,
                                                             std::chrono::steady_clock::duration limit) {
  protocol::CompleteRequest body;
  body.mode = protocol::RequestMode::kAsk;
  if (request.crm) body.ask_scope = protocol::AskScope::kCrm;
  body.messages = std::move(request.messages);
  body.context = std::move(request.context);
  body.context_history = std::move(request.context_history);
  body.vision = std::move(request.vision);
  body.tz_offset_minutes = scheduling::current_reference_time(runtime.clock()).offset_minutes;

  auto client = co_await gateway.client_for_request_fresh();
  if (!client) co_return err(AskCommandError::from(client.error()));
  const net::Deadline deadline = runtime.deadline_after(limit);
  net::CancelToken cancel = deadline.token();
  auto answer = co_await client->complete(std::move(body), std::move(cancel));
  if (!answer) {
    if (deadline.expired()) co_return err(AskCommandError::timeout());
    co_return err(AskCommandError::from(answer.error()));
  }
  if (answer->guide) {
    if (const auto flight = app.states.get<GuideFlight>(); flight && flight->fly_to_target) {
      flight->fly_to_target(app, *answer->guide);
    }
  }
  std::string content(trim(answer->content));
  if (content.empty()) co_return err(AskCommandError::internal("Voro returned an empty answer. Try asking again."));
  co_return AskResponse{std::move(content), std::move(answer->guide)};
}

}  // namespace voro::ask
