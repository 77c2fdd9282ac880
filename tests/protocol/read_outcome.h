#pragma once
// What a record's reader makes of one input, as one comparable text: the record written again when it reads,
// otherwise the failure's reason (without the position). Tables of inputs and outcomes compare against it.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/json/record.h"

namespace voro::protocol::testing {

template <class T>
std::string read_outcome(std::string_view text) {
  const auto read = json::parse<T>(text);
  return read ? json::to_text(*read) : read.error().reason;
}

// The same input handed over as a command argument: parsed first, then read from the value.
template <class T>
std::string value_outcome(std::string_view text) {
  const auto value = json::parse<nlohmann::json>(text);
  if (!value) return "not JSON: " + value.error().reason;
  const auto read = json::from_value<T>(*value);
  return read ? json::to_text(*read) : read.error().reason;
}

struct OutcomeRow {
  std::string_view input;
  std::string_view expected;
};

}  // namespace voro::protocol::testing
