#pragma once
// What a record makes of an input, as one text to compare in table tests: the record written back when it
// reads, or the reader's reason when it does not.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/json/record.h"

namespace voro::protocol::testing {

template <class T>
std::string text_outcome(std::string_view text) {
  const auto read = json::parse<T>(text);
  return read ? json::to_text(*read) : read.error().reason;
}

// As a command argument: the value the IPC bridge parsed.
template <class T>
std::string value_outcome(std::string_view text) {
  const auto read = json::from_value<T>(nlohmann::json::parse(text));
  return read ? json::to_text(*read) : read.error().reason;
}

struct OutcomeRow {
  std::string input;
  std::string expected;  // the record written back, or the reason
};

}  // namespace voro::protocol::testing
