#pragma once
// The detector: polls the call evidence and debounces it, counted in polls, into call starts and ends of the
// shared call state, announcing each with its event.

#include <memory>
#include <thread>

#include "base/clock.h"
#include "calls/call_state.h"
#include "calls/detector_wake.h"
#include "calls/event_sink.h"
#include "platform/call_evidence.h"

namespace voro::calls {

// Polls needed before a start: with a meeting signal, and from microphone use alone.
inline constexpr std::uint8_t kHitsToStartWithSignal = 4;
inline constexpr std::uint8_t kHitsToStartWithoutSignal = 10;
inline constexpr std::uint8_t kMissesToEnd = 20;
// Polls the call's host program may go without the microphone, once seen with it, before it counts as gone.
inline constexpr std::uint8_t kHostReleasePolls = 20;
// Polls a web meeting is kept without evidence before misses are counted.
inline constexpr std::uint8_t kKeepAlivePolls = 3;
inline constexpr std::uint8_t kSuppressionClearPolls = 4;
inline constexpr std::chrono::milliseconds kPollBudget{500};

class CallDetector {
 public:
  CallDetector(EventSink& events, SharedCallState& calls, const MicOwnerFlag& mic_owner, DetectorWake& wake,
               platform::CallEvidence& evidence, const Clock& clock = system_clock());

  // One poll: gathers the evidence, then updates the call state under its lock and emits what changed. Does
  // not wait; run() waits between polls.
  void poll_once();
  // Polls until the wake is stopped.
  void run();

 private:
  EventSink& events_;
  SharedCallState& calls_;
  const MicOwnerFlag& mic_owner_;
  DetectorWake& wake_;
  platform::CallEvidence& evidence_;
  const Clock& clock_;
};

// The detector's thread. It must end before the process exits: it emits through the application and reads
// the system, and neither may be torn down under a poll. Stopping (or destroying the handle) ends it after the
// poll in progress.
class CallDetection {
 public:
  CallDetection(std::shared_ptr<DetectorWake> wake, std::thread thread);
  ~CallDetection();
  CallDetection(const CallDetection&) = delete;
  CallDetection& operator=(const CallDetection&) = delete;

  // Returns once the thread has ended; later calls do nothing. Never called on the detector's own thread.
  void stop();

 private:
  std::shared_ptr<DetectorWake> wake_;
  std::thread thread_;
};

// Starts the detector on a thread of its own, which runs until the handle is stopped.
std::shared_ptr<CallDetection> start_call_detection(std::shared_ptr<EventSink> events,
                                                    std::shared_ptr<SharedCallState> calls,
                                                    std::shared_ptr<MicOwnerFlag> mic_owner,
                                                    std::shared_ptr<DetectorWake> wake,
                                                    std::shared_ptr<platform::CallEvidence> evidence);

}  // namespace voro::calls
