#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "audio/echo_gate.h"
#include "audio_test_support.h"

namespace voro::audio {
namespace {

using namespace std::chrono_literals;
using testing::to_pcm;

// Deterministic white noise, the hardest case for a lag search that must find one alignment.
std::vector<float> noise(std::size_t count, float amplitude, std::uint32_t seed) {
  std::vector<float> out(count);
  std::uint32_t state = seed;
  for (float& sample : out) {
    state = state * 1664525U + 1013904223U;
    sample = amplitude * (static_cast<float>(state >> 8) / static_cast<float>(1U << 24) * 2.0F - 1.0F);
  }
  return out;
}

std::vector<float> scaled(std::span<const float> samples, float gain) {
  std::vector<float> out(samples.begin(), samples.end());
  for (float& s : out) s *= gain;
  return out;
}

class EchoGateTest : public ::testing::Test {
 protected:
  // One second of loud far end in 100 ms frames, arriving in real time.
  void feed_far_end(std::size_t samples = 16000) {
    far_ = noise(samples, 0.5F, 7);
    for (std::size_t first = 0; first < far_.size(); first += kFrameSamples) {
      const std::size_t count = std::min(kFrameSamples, far_.size() - first);
      gate_.observe_far_end(to_pcm(std::vector<float>(far_.begin() + static_cast<std::ptrdiff_t>(first),
                                                      far_.begin() + static_cast<std::ptrdiff_t>(first + count))));
      clock_.advance(100ms);
    }
  }
  // The microphone picking up the far end `delay` samples late at 0.3 of its level.
  std::vector<float> echo(std::size_t delay = 1920, std::size_t count = kFrameSamples) const {
    const auto end = far_.end() - static_cast<std::ptrdiff_t>(delay);
    return scaled(std::span(end - static_cast<std::ptrdiff_t>(count), end), 0.3F);
  }

  ManualClock clock_;
  EchoGate gate_{clock_};
  std::vector<float> far_;
};

TEST_F(EchoGateTest, DelayedQuieterCopyOfTheFarEndIsEcho) {
  feed_far_end();
  EXPECT_TRUE(gate_.classify_near_end(to_pcm(echo()), 16000));
  EXPECT_EQ(gate_.echo_count(), 1U);
}

TEST_F(EchoGateTest, FitFindsTheAlignmentAndTheGain) {
  const auto far4 = noise(2000, 0.5F, 3);
  std::vector<double> far(far4.begin(), far4.end());
  std::vector<double> near(far.begin() + 1000, far.begin() + 1400);
  for (double& s : near) s *= 0.3;
  const auto corr = normalized_correlation(std::span(far).subspan(1000, 400), near);
  ASSERT_TRUE(corr.has_value());
  EXPECT_NEAR(*corr, 1.0, 1e-9);
  const auto fit = fitted_echo_path(far, 1000, near, *corr);
  ASSERT_TRUE(fit.has_value());
  EXPECT_LT(fit->residual, 1e-4);  // only the ridge is left
  EXPECT_LT(fit->worst_block, 1e-4);
  EXPECT_NEAR(fit->gain, 0.3, 1e-3);
}

TEST_F(EchoGateTest, A48kHzFrameIsResampledBeforeAnalysis) {
  feed_far_end();
  std::vector<float> near48;
  for (const float s : echo()) near48.insert(near48.end(), {s, s, s});
  ASSERT_EQ(near48.size(), 4800U);
  EXPECT_TRUE(gate_.classify_near_end(to_pcm(near48), 48000));
}

TEST_F(EchoGateTest, WhatIsNeverEcho) {
  feed_far_end();
  const auto quiet = noise(kFrameSamples, 0.003F * 1.7320508F, 11);  // uniform noise of RMS 0.003
  auto speech = noise(kFrameSamples, 0.35F, 5);
  const auto faint = echo();
  for (std::size_t i = 0; i < speech.size(); ++i) speech[i] += faint[i] * 0.2F;
  const struct {
    const char* name;
    PcmBytes pcm;
    std::uint32_t rate;
  } cases[] = {
      {"900 samples", to_pcm(echo(1920, 900)), 16000},
      {"RMS 0.003", to_pcm(quiet), 16000},
      {"near speech over a faint echo", to_pcm(speech), 16000},
      {"odd length", PcmBytes(3201, 1), 16000},
      {"empty", PcmBytes{}, 16000},
      {"rate below 8 kHz", to_pcm(echo()), 7999},
      {"rate above 96 kHz", to_pcm(echo()), 96001},
      {"rate 0", to_pcm(echo()), 0},
  };
  for (const auto& c : cases) EXPECT_FALSE(gate_.classify_near_end(c.pcm, c.rate)) << c.name;
  EXPECT_EQ(gate_.echo_count(), 0U);
}

TEST_F(EchoGateTest, AStaleFarEndIsNotCompared) {
  feed_far_end();
  clock_.advance(400ms);
  EXPECT_FALSE(gate_.classify_near_end(to_pcm(echo()), 16000));
  // The next far-end frame after the pause starts a fresh history.
  gate_.observe_far_end(to_pcm(noise(kFrameSamples, 0.5F, 9)));
  EXPECT_EQ(gate_.far_end_samples(), kFrameSamples);
}

TEST_F(EchoGateTest, AlignmentsInTheFirstFilterLengthOfHistoryAreSkipped) {
  // 1680 samples of history leave only alignments that start within the first 20 decimated samples.
  feed_far_end(1680);
  EXPECT_FALSE(gate_.classify_near_end(to_pcm(scaled(std::span(far_).last(kFrameSamples), 0.3F)), 16000));
}

TEST_F(EchoGateTest, ShortFarEndFramesAreIgnoredAndHistoryIsBounded) {
  gate_.observe_far_end(to_pcm(noise(300, 0.5F, 1)));
  EXPECT_EQ(gate_.far_end_samples(), 0U);
  gate_.observe_far_end(to_pcm(noise(320, 0.5F, 1)));
  EXPECT_EQ(gate_.far_end_samples(), 320U);
  gate_.observe_far_end(PcmBytes(641, 0));
  EXPECT_EQ(gate_.far_end_samples(), 320U);
  for (int i = 0; i < 25; ++i) gate_.observe_far_end(to_pcm(noise(kFrameSamples, 0.5F, 2)));
  EXPECT_EQ(gate_.far_end_samples(), 32000U);
  gate_.clear_far_end();
  EXPECT_EQ(gate_.far_end_samples(), 0U);
}

}  // namespace
}  // namespace voro::audio
