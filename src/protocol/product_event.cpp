#include "protocol/product_event.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<ProductEventArgs>) {
  static const json::RecordDesc desc = json::record<ProductEventArgs>("ProductEventArgs", {
      json::required<&ProductEventArgs::name>("name"),
      json::required<&ProductEventArgs::surface>("surface"),
      // The array form carries all four values (null for none), never fewer.
      json::optional<&ProductEventArgs::state>("state").needs_element(),
      json::optional<&ProductEventArgs::detection>("detection").needs_element(),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ProductEventRequest>) {
  static const json::RecordDesc desc = json::record<ProductEventRequest>("ProductEventRequest", {
      json::required<&ProductEventRequest::name>("name"),
      json::required<&ProductEventRequest::surface>("surface"),
      json::optional<&ProductEventRequest::state>("state"),
      json::optional<&ProductEventRequest::detection>("detection"),
      json::optional<&ProductEventRequest::app_version>("app_version"),
      json::optional<&ProductEventRequest::platform>("platform"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ProductEventResponse>) {
  static const json::RecordDesc desc = json::record<ProductEventResponse>("ProductEventResponse", {
      json::required<&ProductEventResponse::ok>("ok"),
  });
  return desc;
}

}  // namespace voro::protocol
