#include "audio/audio_activity.h"

#include <algorithm>
#include <cmath>

#include "audio/pcm16.h"

namespace voro::audio {
namespace {

constexpr float kSpeechFloor = 0.009F;  // also the limit of a low calibration frame
constexpr float kQuietFloor = 0.005F;
constexpr float kOnsetFactor = 3.2F;
constexpr float kReleaseFactor = 1.8F;
constexpr std::size_t kWindow = 6;
constexpr std::size_t kHistory = 40;
constexpr std::uint8_t kRun = 3;

std::uint8_t saturating_increment(std::uint8_t value) {
  return value == UINT8_MAX ? value : static_cast<std::uint8_t>(value + 1);
}

}  // namespace

std::optional<float> frame_level(std::span<const std::uint8_t> pcm) {
  const std::size_t count = pcm.size() / 2;
  if (count == 0) return std::nullopt;
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double sample = static_cast<double>(read_pcm16le(pcm, i)) / 32767.0;
    sum += sample * sample;
  }
  return static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
}

std::optional<bool> AudioActivityDetector::observe_pcm_s16le(std::span<const std::uint8_t> pcm) {
  const auto level = frame_level(pcm);
  if (!level) return std::nullopt;
  return calibrated_ ? detect(*level) : calibrate(*level);
}

std::optional<bool> AudioActivityDetector::calibrate(float level) {
  low_run_ = level < kSpeechFloor ? saturating_increment(low_run_) : 0;
  window_.push_back(level);
  if (window_.size() > kWindow) window_.erase(window_.begin());
  if (window_.size() < kWindow) return std::nullopt;
  const float floor = *std::min_element(window_.begin(), window_.end());
  if (low_run_ >= kRun) {
    for (const float l : window_) {
      if (l < kSpeechFloor) remember_quiet(l);
    }
    window_.clear();
    calibrated_ = true;
    active_ = false;
    return false;
  }
  if (floor <= kQuietFloor && level >= std::max(kOnsetFactor * floor, kSpeechFloor)) {
    for (const float l : window_) {
      if (l <= kQuietFloor) remember_quiet(l);
    }
    window_.clear();
    calibrated_ = true;
    active_ = true;
    return true;
  }
  return std::nullopt;
}

std::optional<bool> AudioActivityDetector::detect(float level) {
  const float floor = noise_floor();
  if (!active_) {
    if (level >= std::max(kOnsetFactor * floor, kSpeechFloor)) {
      active_ = true;
      quiet_run_ = 0;
      return true;
    }
    remember_quiet(level);
    return std::nullopt;
  }
  if (level <= std::max(kReleaseFactor * floor, kQuietFloor)) {
    remember_quiet(level);
    quiet_run_ = saturating_increment(quiet_run_);
    if (quiet_run_ >= kRun) {
      active_ = false;
      quiet_run_ = 0;
      return false;
    }
    return std::nullopt;
  }
  quiet_run_ = 0;
  return std::nullopt;
}

float AudioActivityDetector::noise_floor() const {
  if (quiet_history_.empty()) return 0.0F;
  std::vector<float> sorted(quiet_history_.begin(), quiet_history_.end());
  const std::size_t index = (sorted.size() - 1) / 4;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(index), sorted.end());
  return sorted[index];
}

void AudioActivityDetector::remember_quiet(float level) {
  quiet_history_.push_back(level);
  if (quiet_history_.size() > kHistory) quiet_history_.pop_front();
}

}  // namespace voro::audio
