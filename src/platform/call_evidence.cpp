#include "platform/call_evidence.h"

#include "protocol/json/record.h"

namespace voro::platform {

namespace json = protocol::json;

const json::RecordDesc& describe(json::Tag<ProcessMicInput>) {
  static const json::RecordDesc desc = json::record<ProcessMicInput>("ProcessMicInput", {
      json::required<&ProcessMicInput::bundle_id>("bundle_id"),
      json::required<&ProcessMicInput::pid>("pid"),
      json::required<&ProcessMicInput::input_active>("input_active"),
      json::required<&ProcessMicInput::output_active>("output_active"),
  });
  return desc;
}

}  // namespace voro::platform
