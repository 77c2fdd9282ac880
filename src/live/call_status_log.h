#pragma once
// What a page that loads during a call would have heard of it: the audio statuses of each stream in the order they
// were sent (captures, the service, the guest-audio report) and its last working-notes status. The meeting window
// is built on its first open, often long after the call began and after a capture failed; its page reads this at
// load and so shows the same warnings as the notch, which heard them as they came.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ipc/app_handle.h"
#include "platform/event_emitter.h"

namespace voro::live {

// The statuses kept: a stream's audio statuses beyond this are its oldest, which the later ones have overtaken.
inline constexpr std::size_t kKeptAudioStatuses = 32;
// Working-notes statuses are kept for this many streams, the last one each.
inline constexpr std::size_t kKeptNoteStatuses = 8;

class CallStatusLog {
 public:
  // Keeps the payload when `event` is an audio or working-notes status naming its call and stream.
  void note(std::string_view event, const platform::WebJson& payload);
  // {call_id, stream_generation, audio_statuses: [...oldest first], live_note_status: payload or null}.
  nlohmann::json of_stream(const std::string& call_id, std::uint64_t stream_generation) const;
  // Another account may not read what was heard of this one's calls.
  void clear();

 private:
  struct Kept {
    std::string call_id;
    std::uint64_t stream_generation = 0;
    nlohmann::json payload;
  };
  mutable std::mutex mutex_;
  std::deque<Kept> audio_statuses_;
  std::deque<Kept> note_statuses_;
};

// Passes every event on to `inner`, noting the statuses in `log` first, so whatever part of the program sends a
// status, a page that loads later can read it.
class CallStatusRecorder final : public platform::EventEmitter {
 public:
  CallStatusRecorder(std::shared_ptr<platform::EventEmitter> inner, std::shared_ptr<CallStatusLog> log)
      : inner_(std::move(inner)), log_(std::move(log)) {}
  Result<void, std::string> emit(std::string_view event, const platform::WebJson& payload) override;
  Result<void, std::string> emit_to(std::string_view window, std::string_view event,
                                    const platform::WebJson& payload) override;

 private:
  std::shared_ptr<platform::EventEmitter> inner_;
  std::shared_ptr<CallStatusLog> log_;
};

// Start-up, before anything may send: every event of the program passes the recorder and the log is shared state.
void record_call_statuses(ipc::App& app);

}  // namespace voro::live
