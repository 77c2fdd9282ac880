#pragma once
// The headless IPC driver: JSON lines in, JSON lines out, through the real dispatcher. It is the boundary for
// scripted end-to-end checks and dispatch benchmarks, not a part of the shipped program.
//
// In, one request per line:
//   {"window": "notch", "cmd": "get_keystone_url", "args": {...}, "id": 7}
//     "args" defaults to {}; "bytes": [1, 2, 3] sends a bytes payload instead; "window" defaults to "notch";
//     "id" (any JSON value) is echoed in the answer.
//   {"wait": true}   waits until every asynchronous answer so far has been printed.
// Out, one line per answer or event, in the order they happen:
//   {"id": 7, "ok": true, "value": ...}   or   {"id": 7, "ok": false, "error": ...}
//   {"event": "voro://call-started", "payload": ...}   ("window" too when sent to one window)
// A line that is not such a request is answered {"id": null, "ok": false, "error": "<why>"}.

#include <condition_variable>
#include <cstddef>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "ipc/dispatcher.h"
#include "platform/event_emitter.h"
#include "platform/fake/fake_desktop_shell.h"

namespace voro::shell {

// Writes whole lines, one at a time, from any thread.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : out_(out) {}
  void write(std::string_view line);

 private:
  std::mutex mutex_;
  std::ostream& out_;
};

// Prints every event as a line.
class JsonLinesEmitter final : public platform::EventEmitter {
 public:
  explicit JsonLinesEmitter(LineWriter& writer) : writer_(writer) {}
  Result<void, std::string> emit(std::string_view event, const platform::WebJson& payload) override;
  Result<void, std::string> emit_to(std::string_view window, std::string_view event,
                                    const platform::WebJson& payload) override;

 private:
  LineWriter& writer_;
};

class IpcDriver {
 public:
  IpcDriver(ipc::Dispatcher& commands, LineWriter& writer) : commands_(commands), writer_(writer) {}

  // Handles one line of input; a synchronous answer is printed before it returns.
  void handle_line(std::string_view line);
  // Blocks until every answer of the requests handled so far has been printed.
  void wait_for_answers();
  // Handles every line until the end of input, then waits for the answers.
  void run(std::istream& in);
  // The same with the desktop's main thread: lines are read on a thread of their own and handled as main-thread
  // tasks, so synchronous commands and the window work other threads post there share the calling thread. A wait
  // line holds back the lines after it, never the main thread, so answers that need the main thread still come.
  void run_on_main_thread(std::istream& in, platform::fake::FakeDesktopShell& desktop);

 private:
  void answer(const std::string& id, const ipc::Answer& result);

  ipc::Dispatcher& commands_;
  LineWriter& writer_;
  std::mutex mutex_;
  std::condition_variable settled_;
  std::size_t pending_ = 0;
};

}  // namespace voro::shell
