#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "audio/audio_activity.h"
#include "audio_test_support.h"

namespace voro::audio {
namespace {

// A 100 ms frame whose level is `level` (alternating ±level, so the RMS is the magnitude).
PcmBytes frame_at(float level) {
  std::vector<float> samples(1600);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2 == 0) ? level : -level;
  return testing::to_pcm(samples);
}

constexpr std::optional<bool> kNone = std::nullopt;

struct Step {
  float level;
  std::optional<bool> answer;
};

TEST(AudioActivityDetectorTest, FollowsTheLevelAgainstTheNoiseFloor) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"six frames of digital silence calibrate quiet",
       {{0, kNone}, {0, kNone}, {0, kNone}, {0, kNone}, {0, kNone}, {0, false}}},
      {"a loud frame over a quiet floor calibrates active",
       {{0.002F, kNone}, {0.002F, kNone}, {0.002F, kNone}, {0.002F, kNone}, {0.002F, kNone}, {0.05F, true}}},
      {"a steady level never calibrates",
       std::vector<Step>(20, Step{0.02F, kNone})},
      {"onset needs the absolute minimum over a low floor",
       {{0.002F, kNone}, {0.002F, kNone}, {0.002F, kNone}, {0.002F, kNone}, {0.002F, kNone}, {0.002F, false},
        {0.0065F, kNone}, {0.01F, true}}},
      {"release needs three quiet frames in a row",
       {{0.004F, kNone}, {0.004F, kNone}, {0.004F, kNone}, {0.004F, kNone}, {0.004F, kNone}, {0.004F, false},
        {0.02F, true}, {0.007F, kNone}, {0.007F, kNone}, {0.008F, kNone}, {0.007F, kNone}, {0.007F, kNone},
        {0.007F, false}}},
  };
  for (const auto& c : cases) {
    AudioActivityDetector detector;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(detector.observe_pcm_s16le(frame_at(c.steps[i].level)), c.steps[i].answer)
          << c.name << ", frame " << i + 1;
    }
  }
}

TEST(AudioActivityDetectorTest, CalibrationKeepsOnlyQuietLevels) {
  AudioActivityDetector detector;
  for (int i = 0; i < 5; ++i) (void)detector.observe_pcm_s16le(frame_at(0.002F));
  EXPECT_EQ(detector.observe_pcm_s16le(frame_at(0.05F)), true);
  ASSERT_EQ(detector.quiet_history().size(), 5U);
  for (const float level : detector.quiet_history()) EXPECT_NEAR(level, 0.002F, 0.0001F);
}

TEST(AudioActivityDetectorTest, FramesWithoutAWholeSampleChangeNothing) {
  AudioActivityDetector detector;
  for (int i = 0; i < 5; ++i) (void)detector.observe_pcm_s16le(frame_at(0.0F));
  EXPECT_EQ(detector.observe_pcm_s16le(PcmBytes{0x7F}), kNone);
  EXPECT_EQ(detector.observe_pcm_s16le(PcmBytes{}), kNone);
  EXPECT_FALSE(detector.calibrated());
  EXPECT_EQ(detector.observe_pcm_s16le(frame_at(0.0F)), false);
}

TEST(AudioActivityDetectorTest, LevelIsTheRmsOfWholeSamples) {
  EXPECT_FALSE(frame_level(PcmBytes{0x01}).has_value());
  const PcmBytes full_scale{0xFF, 0x7F, 0x01, 0x80, 0x00};  // 32767, -32767, and a stray byte
  EXPECT_FLOAT_EQ(*frame_level(full_scale), 1.0F);
}

}  // namespace
}  // namespace voro::audio
