#pragma once
// The process's one use of the accessibility bus (AT-SPI). libatspi keeps process-wide state (one bus connection,
// a connection to each application it met, the main context all of them are hooked to) that is safe on one thread
// only. So every call into it runs on the accessibility thread: a thread of its own that alone runs the main
// context libatspi's connections are hooked to, so that replies and signals are read there and nowhere else.
// Callers hand it a question and wait for the answer a bounded time.
//
//   const auto answer = ask_accessibility<int>(500ms, [] { return atspi_get_desktop_count(); });
//   if (answer.asked == Asked::Unanswered) ...;  // the bus (or an application) did not answer in time

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace voro::platform::linux_adapter {

// How a question to the accessibility bus ended.
enum class Asked : std::uint8_t {
  Answered,
  NoBus,       // no accessibility bus answers, or the connection was lost; the question did not run
  Unanswered,  // it did not end in time, or an earlier one has not ended yet
};

// Runs `question` on the accessibility thread with libatspi connected and waits at most `limit` for it to end. A
// question that does not end in time still runs to its end; until it has, every later question answers Unanswered
// at once instead of waiting behind it, so a bus that hangs costs each caller one limit at most.
Asked ask_accessibility_thread(std::chrono::milliseconds limit, std::function<void()> question);

template <class T>
struct AccessibilityAnswer {
  Asked asked = Asked::NoBus;
  std::optional<T> value;  // set when Answered
};

template <class T>
AccessibilityAnswer<T> ask_accessibility(std::chrono::milliseconds limit, std::function<T()> question) {
  // Shared with the question, which may end after its caller has given up.
  auto value = std::make_shared<std::optional<T>>();
  const Asked asked = ask_accessibility_thread(limit, [value, question = std::move(question)] { *value = question(); });
  AccessibilityAnswer<T> answer{asked, std::nullopt};
  if (asked == Asked::Answered) answer.value = std::move(*value);
  return answer;
}

// Whether the last question asked went unanswered (it, or one before it, did not end in time); false again once a
// question is answered. Any thread.
bool accessibility_unanswered();

// Whether the connection was found lost (libatspi cannot connect twice in one process). Any thread.
bool atspi_connection_lost();

// Looks the bus up where libatspi (and the toolkit's bridge) will, in its order, and asks it to say hello; the whole
// check ends by the deadline, so neither a missing nor a hung bus (or session bus) holds the caller longer.
bool accessibility_bus_answers(std::chrono::steady_clock::time_point deadline);

// The toolkit's accessibility bridge, which shows this process's own windows on the bus, takes libatspi's one bus
// connection for itself and has the main thread dispatch it: beside the accessibility thread, that is the same
// connection and the same library state on two threads. The toolkit is therefore started within this scope, which
// keeps the bridge off in this process alone; the programs it starts later (the web views' processes) keep theirs.
class ToolkitBridgeOff {
 public:
  ToolkitBridgeOff();
  ~ToolkitBridgeOff();
  ToolkitBridgeOff(const ToolkitBridgeOff&) = delete;
  ToolkitBridgeOff& operator=(const ToolkitBridgeOff&) = delete;

 private:
  std::optional<std::string> before_;
};

}  // namespace voro::platform::linux_adapter
