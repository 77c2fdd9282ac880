#pragma once
// One stream's conversion from native deliveries to lane frames: fold to mono, resample to 16 kHz with the
// position carried from buffer to buffer, convert to 16-bit and cut into 100 ms frames. Not thread-safe: a
// stream delivers one buffer at a time and the owner serialises access.

#include <optional>
#include <vector>

#include "audio/frame_chunker.h"
#include "audio/mono_fold.h"
#include "audio/resampler.h"
#include "platform/audio_capture.h"

namespace voro::audio {

class LaneConverter {
 public:
  explicit LaneConverter(PlanarMix mix) : mix_(mix) {}

  // Appends the frames this delivery completes; returns how many 16 kHz samples it produced. A delivery that is
  // not float audio at a supported rate produces nothing.
  std::size_t convert(const platform::AudioDelivery& delivery, std::vector<PcmBytes>& frames);

 private:
  PlanarMix mix_;
  std::optional<StreamResampler> resampler_;
  FrameChunker chunker_;
  std::vector<float> mono_;
  std::vector<float> lane_;
};

}  // namespace voro::audio
