#pragma once
// Running a desktop automation script: the program (with its arguments as argv, never through a shell) answers
// its exit status and both outputs, or the text of why it could not start, or a time-out, after which it was
// killed and reaped. Callers treat every failure as "nothing found" and fall back to what they knew before.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace voro::platform {

struct ScriptOutput {
  int exit_status = 0;
  std::string standard_output;
  std::string standard_error;
};

struct ScriptFailure {
  enum class Kind : std::uint8_t { NotStarted, TimedOut };
  Kind kind = Kind::NotStarted;
  std::string message;  // the start error's text; empty for a time-out
};

class ScriptRunner {
 public:
  virtual ~ScriptRunner() = default;
  virtual Result<ScriptOutput, ScriptFailure> run(std::string_view program, const std::vector<std::string>& args,
                                                  std::chrono::milliseconds limit) = 0;
};

}  // namespace voro::platform
