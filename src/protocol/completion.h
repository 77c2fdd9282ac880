#pragma once
// The records of one completion: POST /v1/complete with CompleteRequest, answered by CompleteResponse.
// The ask commands send the conversation, the window the question is about, recent screen captures and
// optionally a screenshot; the answer carries the text, optionally a point on the screen, and a token count.
// RequestContext and VisionPayload are also parts of the action plan request.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

// The program always asks with kAsk; the other modes belong to the service's vocabulary.
enum class RequestMode : std::uint8_t { kAsk, kFlowPolish, kActPlan };
const json::EnumDesc& describe(json::Tag<RequestMode>);

// Narrows a question to one domain of the user's data.
enum class AskScope : std::uint8_t { kCrm };
const json::EnumDesc& describe(json::Tag<AskScope>);

enum class MessageRole : std::uint8_t { kUser, kAssistant, kSystem };
const json::EnumDesc& describe(json::Tag<MessageRole>);

struct Message {
  MessageRole role = MessageRole::kUser;
  std::string content;
};
const json::RecordDesc& describe(json::Tag<Message>);

// The window a request is about. Without a capture it names only the frontmost application.
struct RequestContext {
  std::string app_name;
  std::string window_title;
  std::optional<std::string> a11y_text;
  std::optional<std::string> capture_id;
};
const json::RecordDesc& describe(json::Tag<RequestContext>);

// One recent screen capture.
struct ContextSnapshot {
  std::string app_name;
  std::string window_title;
  std::optional<std::string> a11y_text;
  std::int64_t captured_at_ms = 0;
};
const json::RecordDesc& describe(json::Tag<ContextSnapshot>);

// A screenshot in standard base64.
struct VisionPayload {
  std::string image_base64;
  std::string media_type;
};
const json::RecordDesc& describe(json::Tag<VisionPayload>);

// Optional parts are left out when none, never written as null.
struct CompleteRequest {
  RequestMode mode = RequestMode::kAsk;
  std::optional<AskScope> ask_scope;  // none: an ordinary question about the screen
  std::vector<Message> messages;      // oldest first, the new question last
  std::optional<RequestContext> context;
  std::optional<std::vector<ContextSnapshot>> context_history;  // newest first; a present empty list is written
  std::optional<VisionPayload> vision;
  std::optional<std::int32_t> tz_offset_minutes;
};
const json::RecordDesc& describe(json::Tag<CompleteRequest>);

// A point on the display as fractions of its width and height from the top left; not clamped here (the pointer
// guide does that). Also written, inside the ask answer for the web interface.
struct GuideTarget {
  float x = 0;
  float y = 0;
  std::optional<std::string> label;
};
const json::RecordDesc& describe(json::Tag<GuideTarget>);

struct UsageInfo {
  std::uint32_t prompt_tokens = 0;
  std::uint32_t completion_tokens = 0;
};
const json::RecordDesc& describe(json::Tag<UsageInfo>);

// A failure inside `guide` or `usage` fails the whole answer, although nothing uses `usage`.
struct CompleteResponse {
  std::string content;
  std::optional<GuideTarget> guide;
  std::optional<UsageInfo> usage;
};
const json::RecordDesc& describe(json::Tag<CompleteResponse>);

}  // namespace voro::protocol
