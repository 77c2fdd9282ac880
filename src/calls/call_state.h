#pragma once
// The one record of the call the program believes is running, shared by the detector thread and the call
// commands behind a single mutex, and the mic-owner flag the detector reads at every poll.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "calls/call_events.h"
#include "calls/call_platform.h"

namespace voro::calls {

// Debounce counters count polls; they stop at 255 rather than wrap.
inline void bump(std::uint8_t& counter) {
  if (counter < 255) ++counter;
}

// How long after an end a new start is held back whatever the evidence.
inline constexpr std::chrono::seconds kSuppressionHold{12};

struct CallState {
  std::optional<CallPlatform> platform;  // none: no call
  std::optional<std::string> detector_session_id;
  std::optional<std::int64_t> started_at_ms;
  std::optional<std::string> meeting_url;
  std::optional<std::string> window_title;
  bool manual = false;
  bool simulated = false;
  bool host_mic_seen = false;
  std::optional<CallPlatform> suppress_platform;
  std::optional<std::string> suppress_url;
  std::optional<std::chrono::steady_clock::time_point> suppress_until;
  std::uint8_t missed_polls = 0;
  std::uint8_t pending_start_polls = 0;
  std::uint8_t sticky_polls = 0;
  std::uint8_t suppress_clear_polls = 0;
  std::uint8_t quiet_polls = 0;
};

// The registered shared state: the record behind its mutex. Events are emitted only after the mutex is left.
struct SharedCallState {
  std::mutex mutex;
  CallState state;
};

// What a start sets; the rest of the record is reset.
struct CallStart {
  CallPlatform platform = CallPlatform::Other;
  std::string detector_session_id;
  std::int64_t started_at_ms = 0;
  std::optional<std::string> meeting_url;
  std::optional<std::string> window_title;
  bool manual = false;
  bool simulated = false;
};

// Starts a call: sets the call's fields, clears the restart suppression and every counter.
void begin_call(CallState& state, CallStart start);

// The end transition shared by the detector and the commands: arms the restart suppression with the ended
// call's platform and link for kSuppressionHold from `now` and clears the call and its counters.
void end_call(CallState& state, std::chrono::steady_clock::time_point now);

// The running call as its start event; none unless platform, session id and start time are all set.
std::optional<CallStartedEvent> started_event(const CallState& state);

// A new detector session id and the wall-clock start in epoch milliseconds (0 before the epoch).
CallStart new_call_start(CallPlatform platform, const Clock& clock);

// Which feature of Voro holds the microphone: written by the web interface, read by the detector without
// the call state's lock.
enum class MicOwner : std::uint8_t { None = 0, Assistant = 1, Call = 2 };

struct MicOwnerFlag {
  std::atomic<std::uint8_t> value{0};

  MicOwner load() const { return static_cast<MicOwner>(value.load(std::memory_order_relaxed)); }
};

// Stores the owner named by the text: "call" and "assistant" exactly; any other text means none.
void set_mic_owner(MicOwnerFlag& flag, std::string_view owner);

}  // namespace voro::calls
