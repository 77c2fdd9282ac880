#pragma once
// The program's side of its accessibility helper (voro-accessibility, accessibility_helper_main.cpp): the process
// that alone uses the accessibility library to read and edit other programs' fields and click their controls, so
// that the program's toolkit may show the program's own windows on the accessibility bus through that library, and
// so that a crash in the library costs an answer, not the program. The helper is started at the first question and
// again at the first question after it ended. Every question waits a bounded time for its answer, and a helper that
// misses that deadline is killed (a helper stuck in the library, or stopped, would hold every later question) and
// reaped, and the next question starts a new one; a helper still starting (it has not answered yet) is given a few
// seconds from its start first:
//
//   AccessibilityHelper helper(accessibility_helper_beside_program());
//   const auto reply = helper.ask(ReadFocusedField{pid}, 1000ms);
//   if (reply.asked == Asked::Answered) use(reply.answer.field);

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/linux/accessibility_questions.h"

namespace voro::platform::linux_adapter {

// How a question to the helper ended.
enum class Asked : std::uint8_t {
  Answered,
  NoBus,       // no accessibility bus answers; the question did not run
  Unanswered,  // it did not end in time: the helper was ended with it
  Lost,        // the helper ended before answering (it crashed or was killed), or its connection to the bus was lost
  TooLarge,    // the question is longer than a line may be (kMostHelperLineBytes); it was not asked
};

// Where the program keeps its helper: beside its own executable, as the build and the package place it. Read once
// at start-up, like the program's own path: after an update has swapped the program's folder, the running program's
// path names the removed one.
std::filesystem::path accessibility_helper_beside_program();

class AccessibilityHelper {
 public:
  explicit AccessibilityHelper(std::filesystem::path program);
  // Ends the helper.
  ~AccessibilityHelper();
  AccessibilityHelper(const AccessibilityHelper&) = delete;
  AccessibilityHelper& operator=(const AccessibilityHelper&) = delete;

  struct Reply {
    Asked asked = Asked::Lost;
    HelperAnswer answer;  // when Answered
  };

  // Asks and waits at most `limit` for the answer. A question that does not end in time ends its helper (the other
  // questions it held end lost), once the helper has started, so a helper or bus that hangs costs each caller one
  // limit at most. Any thread.
  Reply ask(HelperAsk question, std::chrono::milliseconds limit);

  // Whether the last question went unanswered (it did not end in time); false again once one is answered.
  bool unanswered() const;
  // Whether the last question was lost with its helper; false again once a new helper answers.
  bool lost() const;
  // The running helper's process, none between helpers. For tests that end it as a crash would.
  std::optional<pid_t> pid() const;

 private:
  struct Pending;
  struct Running;

  // The running helper, started when there is none; none when it cannot be started. With mutex_ held.
  std::shared_ptr<Running> running_locked();
  void read_answers(Running& running);
  void take_answer(Running& running, std::string_view line);
  // Kills the helper, as a crash would end it: the questions it holds end lost once it is reaped, and the next
  // question starts a new one. With mutex_ held.
  void end_locked(Running& running);
  // The same for one that did not answer in time, said in the log.
  void end_hung_locked(Running& running);
  // The asker's reply, with the flags it sets. With mutex_ held.
  Reply finish(Asked asked, HelperAnswer answer);

  const std::filesystem::path program_;
  mutable std::mutex mutex_;
  std::shared_ptr<Running> running_;  // shared with the askers writing to it
  std::vector<std::shared_ptr<Running>> ended_;  // killed helpers until their readers have reaped them
  std::uint64_t next_id_ = 1;
  bool unanswered_ = false;
  bool lost_ = false;
  bool start_failed_ = false;
};

}  // namespace voro::platform::linux_adapter
