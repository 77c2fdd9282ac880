#pragma once
// Per-lane speech activity: compares each frame's level with an adaptive noise floor and answers only when the
// lane starts or stops being active. One detector per lane; its owner serialises the calls.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace voro::audio {

// Root mean square of the frame's whole s16le samples on the ±1 scale (÷ 32767); nothing for an empty frame.
std::optional<float> frame_level(std::span<const std::uint8_t> pcm);

class AudioActivityDetector {
 public:
  // True when the lane just became active, false when it just became inactive (or calibrated quiet), nothing
  // when its state did not change. Any frame length is accepted.
  std::optional<bool> observe_pcm_s16le(std::span<const std::uint8_t> pcm);

  bool calibrated() const { return calibrated_; }
  bool active() const { return active_; }
  const std::deque<float>& quiet_history() const { return quiet_history_; }

 private:
  std::optional<bool> calibrate(float level);
  std::optional<bool> detect(float level);
  float noise_floor() const;
  void remember_quiet(float level);

  std::vector<float> window_;
  std::deque<float> quiet_history_;
  bool calibrated_ = false;
  bool active_ = false;
  std::uint8_t quiet_run_ = 0;
  std::uint8_t low_run_ = 0;
};

}  // namespace voro::audio
