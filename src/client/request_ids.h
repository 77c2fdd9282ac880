#pragma once
// The ids that let the service's logs be matched with ours: a fresh request id on every request and one trace id
// per client.

#include <cstdint>
#include <string>

#include "base/clock.h"

namespace voro::client {

// "req_{ns}_{n}": nanoseconds since the Unix epoch now (0 before it) and the next value of the process-wide
// request counter (the first request of a process gets 0), both lower-case hex without leading zeros.
std::string new_request_id(const Clock& clock = system_clock());
std::string format_request_id(std::uint64_t nanoseconds, std::uint64_t counter);

// "trace_{ns}": nanoseconds since the Unix epoch at the call, lower-case hex.
std::string new_trace_id(const Clock& clock = system_clock());

}  // namespace voro::client
