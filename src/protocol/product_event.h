#pragma once
// Product metrics: the web interface reports a fixed set of events through the product_event command, which
// sends ProductEventRequest to POST /v1/metrics/product and reads ProductEventResponse.

#include <optional>
#include <string>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

// The command's `args` argument. The command trims `name` and checks it against the allow-list itself;
// `surface`, `state` and `detection` are passed on unchanged.
struct ProductEventArgs {
  std::string name;
  std::string surface;
  std::optional<std::string> state;
  std::optional<std::string> detection;
};
const json::RecordDesc& describe(json::Tag<ProductEventArgs>);

// No field is written as null; the command always sets `app_version` and `platform`.
struct ProductEventRequest {
  std::string name;  // as the allow-list writes it
  std::string surface;
  std::optional<std::string> state;
  std::optional<std::string> detection;
  std::optional<std::string> app_version;
  std::optional<std::string> platform;
};
const json::RecordDesc& describe(json::Tag<ProductEventRequest>);

// Nothing acts on `ok`; the answer only has to read.
struct ProductEventResponse {
  bool ok = false;
};
const json::RecordDesc& describe(json::Tag<ProductEventResponse>);

}  // namespace voro::protocol
