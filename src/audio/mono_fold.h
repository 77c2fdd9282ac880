#pragma once
// Folding a native delivery to one channel. The screen-capture paths mix the first two planar buffers; the tap
// path averages every planar buffer it gets.

#include <cstdint>
#include <vector>

#include "platform/audio_capture.h"

namespace voro::audio {

enum class PlanarMix : std::uint8_t {
  FirstTwo,  // two or more buffers: the mean of the first two; one buffer: its channels averaged per frame
  All,       // planar (flag or several buffers): the mean of every non-empty buffer; else one interleaved buffer
};

// Appends the delivery's mono samples to `out` (cleared first).
void fold_to_mono(const platform::AudioDelivery& delivery, PlanarMix mix, std::vector<float>& out);

}  // namespace voro::audio
