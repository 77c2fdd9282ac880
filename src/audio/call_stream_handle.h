#pragma once
// The live call stream as the captures and their commands see it. The live-stream subsystem implements it over
// its stream state and registers it as a shared state of this type, so audio never depends on the stream.

#include <cstdint>
#include <string>

#include "audio/audio_sinks.h"
#include "audio/call_stream_target.h"
#include "base/result.h"

namespace voro::audio {

class CallStreamHandle {
 public:
  virtual ~CallStreamHandle() = default;
  // The recorded stream's target when it has exactly this call id and stream generation and was admitted;
  // otherwise "call stream scope changed" (or the stream's own error text).
  virtual Result<CallStreamTarget, std::string> call_stream_target(const std::string& call_id,
                                                                   std::uint64_t stream_generation) = 0;
  // Where the captures' frames and health events go; both outlive every capture.
  virtual LaneFrameSink& frames() = 0;
  virtual AudioEventSink& events() = 0;
};

}  // namespace voro::audio
