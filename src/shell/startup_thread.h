#pragma once
// A job that start-up runs on a thread of its own, with a stack of a chosen size, and waits for.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace voro::shell {

struct StartupThreadError {
  enum class Kind : std::uint8_t {
    Spawn,  // the thread could not be created; `detail` is the system error
    Job,    // the job ended with an exception; `detail` is its message
  };
  Kind kind = Kind::Spawn;
  std::string detail;
};

// Runs `job` on a new thread named `name` (at most 15 characters) with `stack_bytes` of stack, and returns once it
// has ended.
Result<void, StartupThreadError> run_on_startup_thread(const char* name, std::size_t stack_bytes,
                                                       const std::function<void()>& job);

}  // namespace voro::shell
