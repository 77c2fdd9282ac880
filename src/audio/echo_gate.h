#pragma once
// Decides whether a microphone frame is only the echo of the call's audio playing through the speakers, so the
// stream can send silence instead of the user "saying" what the customer just said.
//
// A frame counts as echo only when a short linear filter fitted to the last two seconds of the customer lane
// explains almost all of the frame's energy. The analysis runs at 4 kHz on mean-removed signals in double
// precision. The gate has no lock of its own: its owner serialises the calls.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "audio/frame_format.h"
#include "base/clock.h"

namespace voro::audio {

// How well a candidate alignment of the far end explains the near end.
struct EchoFit {
  double corr = 0.0;         // the correlation the alignment was found with
  double residual = 0.0;     // share of the near-end energy the fitted filter leaves unexplained
  double worst_block = 0.0;  // the largest such share over blocks of 20 ms
  double gain = 0.0;         // level of the fitted echo relative to the far end
};

// |Pearson correlation| of two equally long windows, or nothing when either is too quiet to compare (far RMS
// below 0.006, near below 0.004), too short or degenerate.
std::optional<double> normalized_correlation(std::span<const double> far, std::span<const double> near);

// Fits a 24-tap filter from far[start - 23 .. start + N) to `near` (N samples) by ridge-regularised least
// squares. Requires start >= 23.
std::optional<EchoFit> fitted_echo_path(std::span<const double> far, std::size_t start,
                                        std::span<const double> near, double corr);

class EchoGate {
 public:
  explicit EchoGate(Clock& clock) : clock_(clock) {}

  // Feeds one customer-lane frame (16 kHz s16le). Odd-length and short frames are ignored.
  void observe_far_end(std::span<const std::uint8_t> pcm);
  // True when the microphone frame at `sample_rate` is echo of the recent far end.
  bool classify_near_end(std::span<const std::uint8_t> pcm, std::uint32_t sample_rate);
  // Forgets the far end (processing switched off, stream stopped).
  void clear_far_end();
  // A finished stream's gate: history storage released, no far end, no frames counted.
  void reset() {
    history_ = {};
    last_far_end_.reset();
    echo_count_ = 0;
  }

  std::uint64_t echo_count() const { return echo_count_; }
  std::size_t far_end_samples() const { return history_.size(); }

  // The replacement for an echo frame: zeros of the same length.
  static PcmBytes silence_like(std::span<const std::uint8_t> pcm) { return PcmBytes(pcm.size(), 0); }

 private:
  bool far_end_fresh(std::chrono::steady_clock::time_point now) const;

  Clock& clock_;
  std::deque<float> history_;
  std::optional<std::chrono::steady_clock::time_point> last_far_end_;
  std::uint64_t echo_count_ = 0;
};

}  // namespace voro::audio
