#pragma once
// Questions to the Voro service: `voro_ask` about what is on screen (the newest useful screen capture as context,
// recent captures as history, usually a screenshot), `voro_ask_crm` scoped to the CRM with no screen context. Both
// send one completion under a 45 s limit and answer the trimmed text with an optional pointer target, or an
// AskCommandError the page can show and offer to retry.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ask/gateway.h"
#include "client/client_error.h"
#include "context/commands.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "protocol/completion.h"
#include "protocol/json/descriptor.h"

namespace voro::ask {

inline constexpr std::size_t kContextTextChars = 8000;
inline constexpr std::size_t kHistoryTextChars = 2000;
inline constexpr std::uint64_t kUsefulCaptures = 25;
inline constexpr std::size_t kConversationTurns = 6;
inline constexpr std::size_t kMessageChars = 4000;

// One earlier exchange: {"user", "assistant"} or ["user text", "assistant text"].
struct AskConversationTurn {
  std::string user;
  std::string assistant;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<AskConversationTurn>);

// {"content", "guide"}; "guide" is null when there is none.
struct AskResponse {
  std::string content;
  std::optional<protocol::GuideTarget> guide;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<AskResponse>);

// {"message", "code", "retryable", "referenceId"}; "referenceId" left out when there is none.
struct AskCommandError {
  std::string message;
  std::string code;
  bool retryable = false;
  std::optional<std::string> reference_id;

  static AskCommandError timeout();
  static AskCommandError internal(std::string message);
  static AskCommandError from(const client::ClientError& error);

  bool operator==(const AskCommandError&) const = default;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<AskCommandError>);

// Where an answer's pointer target goes; registered by the guide window when it is part of the program.
struct GuideFlight {
  std::function<void(ipc::App&, protocol::GuideTarget)> fly_to_target;
};

// The 25 newest captures whose text is not blank, newest first; none when there is none or the store fails.
std::optional<std::vector<context::CaptureRecord>> useful_capture_records(context::ContextEngine& engine);
std::optional<protocol::RequestContext> build_context(context::ContextEngine& engine);
std::optional<std::vector<protocol::ContextSnapshot>> build_context_history(context::ContextEngine& engine);
// More than `max_chars` Unicode scalar values: the first `max_chars` followed by "…".
std::optional<std::string> truncate_text(const std::optional<std::string>& text, std::size_t max_chars);
// The last 6 turns whose two sides are both non-blank, as user/assistant pairs, then the question; every text
// trimmed and cut to 4,000 characters.
std::vector<protocol::Message> build_ask_messages(const std::optional<std::vector<AskConversationTurn>>& history,
                                                  const std::string& question);

struct AskRequest {
  std::vector<protocol::Message> messages;
  std::optional<protocol::RequestContext> context;
  std::optional<std::vector<protocol::ContextSnapshot>> context_history;
  std::optional<protocol::VisionPayload> vision;
  bool crm = false;
};

// Sends the completion through the gateway's fresh client under `limit` (45 s in the program).
net::Task<Result<AskResponse, AskCommandError>> complete_ask(ipc::App& app, GatewayHandle& gateway,
                                                             net::Runtime& runtime, AskRequest request,
                                                             std::chrono::steady_clock::duration limit);

}  // namespace voro::ask
