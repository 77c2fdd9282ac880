#pragma once
// The Linux desktop has no automation scripting host of the kind the callers speak: nothing is run, and every
// script answers at once that it could not start, which sends each caller to its own fallback.

#include "platform/script_runner.h"

namespace voro::platform::linux_adapter {

class NoScriptRunner final : public ScriptRunner {
 public:
  Result<ScriptOutput, ScriptFailure> run(std::string_view, const std::vector<std::string>&,
                                          std::chrono::milliseconds) override {
    return err(ScriptFailure{ScriptFailure::Kind::NotStarted, "unsupported"});
  }
};

}  // namespace voro::platform::linux_adapter
