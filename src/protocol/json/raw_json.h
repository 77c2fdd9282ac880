#pragma once
// A command result that is already JSON text, written by a record's writer with its keys in declaration order.
// The IPC bridge passes it to the web interface as it is; a nlohmann::json result would come out with its keys
// sorted instead.

#include <string>

namespace voro::protocol::json {

struct RawJson {
  std::string text;
  bool operator==(const RawJson&) const = default;
};

}  // namespace voro::protocol::json
