#pragma once
// What one capture shares between its callback side and its worker, across every stream it recreates: the
// stream it feeds, where its output goes, the callback counter the watchdog reads and the health flags.

#include <atomic>
#include <cstdint>
#include <utility>

#include "audio/audio_sinks.h"
#include "audio/call_stream_target.h"
#include "audio/capture_health.h"

namespace voro::audio {

struct CaptureLink {
  CaptureLink(CallStreamTarget owner, LaneFrameSink& frame_sink, AudioEventSink& event_sink)
      : target(std::move(owner)), frames(frame_sink), events(event_sink) {}

  const CallStreamTarget target;
  LaneFrameSink& frames;
  AudioEventSink& events;
  std::atomic<std::uint64_t> callbacks{0};
  CaptureHealthFlags health;
};

}  // namespace voro::audio
