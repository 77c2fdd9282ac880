#include "protocol/completion.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::EnumDesc& describe(json::Tag<RequestMode>) {
  static const json::EnumDesc desc = json::enumeration<RequestMode>({"ask", "flow_polish", "act_plan"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<AskScope>) {
  static const json::EnumDesc desc = json::enumeration<AskScope>({"crm"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<MessageRole>) {
  static const json::EnumDesc desc = json::enumeration<MessageRole>({"user", "assistant", "system"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<Message>) {
  static const json::RecordDesc desc = json::record<Message>("Message", {
      json::required<&Message::role>("role"),
      json::required<&Message::content>("content"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<RequestContext>) {
  static const json::RecordDesc desc = json::record<RequestContext>("RequestContext", {
      json::required<&RequestContext::app_name>("app_name"),
      json::required<&RequestContext::window_title>("window_title"),
      json::optional<&RequestContext::a11y_text>("a11y_text"),
      json::optional<&RequestContext::capture_id>("capture_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ContextSnapshot>) {
  static const json::RecordDesc desc = json::record<ContextSnapshot>("ContextSnapshot", {
      json::required<&ContextSnapshot::app_name>("app_name"),
      json::required<&ContextSnapshot::window_title>("window_title"),
      json::optional<&ContextSnapshot::a11y_text>("a11y_text"),
      json::required<&ContextSnapshot::captured_at_ms>("captured_at_ms"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<VisionPayload>) {
  static const json::RecordDesc desc = json::record<VisionPayload>("VisionPayload", {
      json::required<&VisionPayload::image_base64>("image_base64"),
      json::required<&VisionPayload::media_type>("media_type"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CompleteRequest>) {
  static const json::RecordDesc desc = json::record<CompleteRequest>("CompleteRequest", {
      json::required<&CompleteRequest::mode>("mode"),
      json::optional<&CompleteRequest::ask_scope>("ask_scope"),
      json::required<&CompleteRequest::messages>("messages"),
      json::optional<&CompleteRequest::context>("context"),
      json::optional<&CompleteRequest::context_history>("context_history"),
      json::optional<&CompleteRequest::vision>("vision"),
      json::optional<&CompleteRequest::tz_offset_minutes>("tz_offset_minutes"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<GuideTarget>) {
  static const json::RecordDesc desc = json::record<GuideTarget>("GuideTarget", {
      json::required<&GuideTarget::x>("x"),
      json::required<&GuideTarget::y>("y"),
      json::optional<&GuideTarget::label>("label"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<UsageInfo>) {
  static const json::RecordDesc desc = json::record<UsageInfo>("UsageInfo", {
      json::required<&UsageInfo::prompt_tokens>("prompt_tokens"),
      json::required<&UsageInfo::completion_tokens>("completion_tokens"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CompleteResponse>) {
  static const json::RecordDesc desc = json::record<CompleteResponse>("CompleteResponse", {
      json::required<&CompleteResponse::content>("content"),
      json::optional<&CompleteResponse::guide>("guide"),
      json::optional<&CompleteResponse::usage>("usage"),
  });
  return desc;
}

}  // namespace voro::protocol
