#include "audio/mono_fold.h"

#include <algorithm>
#include <limits>

namespace voro::audio {
namespace {

void average_interleaved(const platform::AudioBufferView& buffer, std::vector<float>& out) {
  const std::size_t channels = buffer.channels;
  if (channels <= 1) {
    out.assign(buffer.samples.begin(), buffer.samples.end());
    return;
  }
  const std::size_t frames = buffer.samples.size() / channels;
  const auto divisor = static_cast<float>(channels);
  out.resize(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0.0F;
    for (std::size_t c = 0; c < channels; ++c) sum += buffer.samples[f * channels + c];
    out[f] = sum / divisor;
  }
}

void average_planar(std::span<const platform::AudioBufferView> buffers, std::vector<float>& out) {
  std::size_t count = 0;
  std::size_t length = std::numeric_limits<std::size_t>::max();
  for (const auto& buffer : buffers) {
    if (buffer.samples.empty()) continue;
    ++count;
    length = std::min(length, buffer.samples.size());
  }
  if (count == 0) return;
  const auto divisor = static_cast<float>(count);
  out.assign(length, 0.0F);
  for (const auto& buffer : buffers) {
    if (buffer.samples.empty()) continue;
    for (std::size_t i = 0; i < length; ++i) out[i] += buffer.samples[i];
  }
  for (float& sample : out) sample /= divisor;
}

void mix_first_two(const platform::AudioBufferView& first, const platform::AudioBufferView& second,
                   std::vector<float>& out) {
  const std::size_t length = std::min(first.samples.size(), second.samples.size());
  out.resize(length);
  for (std::size_t i = 0; i < length; ++i) out[i] = (first.samples[i] + second.samples[i]) * 0.5F;
}

}  // namespace

void fold_to_mono(const platform::AudioDelivery& delivery, PlanarMix mix, std::vector<float>& out) {
  out.clear();
  const auto buffers = delivery.buffers;
  if (buffers.empty()) return;
  if (mix == PlanarMix::FirstTwo) {
    if (buffers.size() >= 2) {
      mix_first_two(buffers[0], buffers[1], out);
    } else {
      average_interleaved(buffers[0], out);
    }
    return;
  }
  if (delivery.format.non_interleaved || buffers.size() > 1) {
    average_planar(buffers, out);
  } else {
    average_interleaved(buffers[0], out);
  }
}

}  // namespace voro::audio
