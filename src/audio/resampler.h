#pragma once
// Rate conversion to the lane rate by linear interpolation between neighbouring input samples, without a filter.
// The position runs on across buffers: output sample j always sits at input position j × rate / 16000 counted
// from the stream's first sample, so a lane delivers exactly 16,000 samples per second of input whatever the
// buffer sizes. (Restarting at every buffer would round each buffer up and make a lane run fast.)
//
// Positions are kept as exact fractions of the input rate, so an hour of audio adds no rounding drift. At 48 kHz
// every position falls on a sample and the output is every third input sample.

#include <cstdint>
#include <span>
#include <vector>

namespace voro::audio {

class StreamResampler {
 public:
  // `source_rate` must be positive (callers refuse other rates before they get here).
  explicit StreamResampler(std::uint32_t source_rate);

  std::uint32_t source_rate() const { return source_rate_; }

  // Appends the output samples this buffer completes to `out`. An output that falls between the last sample of
  // this buffer and the first of the next waits for the next buffer.
  void push(std::span<const float> input, std::vector<float>& out);

 private:
  std::uint32_t source_rate_;
  std::int64_t step_;         // input samples per output sample, in units of 1/denominator_
  std::int64_t denominator_;
  // The next output's position relative to the first sample of the next buffer, in units of 1/denominator_.
  // It is -denominator_ < position_ < 0 while an output waits between the previous buffer's last sample
  // (last_) and the next buffer's first.
  std::int64_t position_ = 0;
  float last_ = 0.0F;
};

}  // namespace voro::audio
