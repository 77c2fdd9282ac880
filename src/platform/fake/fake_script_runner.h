#pragma once
// A script runner for tests: records every call and answers the scripted results in turn (a start failure
// "unsupported" once they run out).

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/script_runner.h"

namespace voro::platform::fake {

struct ScriptCall {
  std::string program;
  std::vector<std::string> args;
  std::chrono::milliseconds limit{0};
};

class FakeScriptRunner final : public ScriptRunner {
 public:
  void answer(Result<ScriptOutput, ScriptFailure> result) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(result));
  }
  // Exit status 0 with this standard output.
  void answer_output(std::string standard_output) { answer(ScriptOutput{0, std::move(standard_output), {}}); }
  std::vector<ScriptCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  Result<ScriptOutput, ScriptFailure> run(std::string_view program, const std::vector<std::string>& args,
                                          std::chrono::milliseconds limit) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(ScriptCall{std::string(program), args, limit});
    if (answers_.empty()) return err(ScriptFailure{ScriptFailure::Kind::NotStarted, "unsupported"});
    auto next = std::move(answers_.front());
    answers_.pop_front();
    return next;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Result<ScriptOutput, ScriptFailure>> answers_;
  std::vector<ScriptCall> calls_;
};

}  // namespace voro::platform::fake
