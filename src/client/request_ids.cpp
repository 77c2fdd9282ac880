#include "client/request_ids.h"

#include <atomic>
#include <chrono>

#include <fmt/format.h>

namespace voro::client {
namespace {

std::atomic<std::uint64_t> request_counter{0};

std::uint64_t unix_nanoseconds(const Clock& clock) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.wall_now().time_since_epoch());
  return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

}  // namespace

std::string new_request_id(const Clock& clock) {
  return format_request_id(unix_nanoseconds(clock), request_counter.fetch_add(1));
}

std::string format_request_id(std::uint64_t nanoseconds, std::uint64_t counter) {
  return fmt::format("req_{:x}_{:x}", nanoseconds, counter);
}

std::string new_trace_id(const Clock& clock) { return fmt::format("trace_{:x}", unix_nanoseconds(clock)); }

}  // namespace voro::client
