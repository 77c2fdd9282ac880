#pragma once
// What every parser target checks of a record the kit read: written back and read again, it is the same record,
// so reading and writing agree on every input the service or a file could hand us.

#include <cstdlib>
#include <string_view>

#include "protocol/json/record.h"

namespace voro::fuzz {

template <class T>
void read_and_round_trip(std::string_view text) {
  auto read = protocol::json::parse<T>(text);
  if (!read) {
    (void)read.error().text();
    return;
  }
  const std::string written = protocol::json::to_text(*read);
  auto again = protocol::json::parse<T>(written);
  if (!again || protocol::json::to_text(*again) != written) std::abort();
}

}  // namespace voro::fuzz
