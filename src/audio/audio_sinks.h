#pragma once
// Where a capture's output goes: frames to the live call stream's outbound queue, health events to the web
// interface. Both are implemented by their owners; captures only see these interfaces.

#include <string>

#include "audio/call_stream_target.h"
#include "audio/capture_health.h"
#include "audio/frame_format.h"
#include "base/result.h"

namespace voro::audio {

class LaneFrameSink {
 public:
  virtual ~LaneFrameSink() = default;
  // Queues one frame of the lane for the target's stream, blocking while the queue is full. A stale target or a
  // stream that is not processing drops the frame and succeeds; an error is the stream's text.
  virtual Result<void, std::string> enqueue_frame(Lane lane, const CallStreamTarget& target, PcmBytes frame) = 0;
};

class AudioEventSink {
 public:
  virtual ~AudioEventSink() = default;
  // Emits "voro://call-audio-status" with capture_health_payload(event).
  virtual Result<void, std::string> emit_capture_health(const CaptureHealthEvent& event) = 0;
};

}  // namespace voro::audio
