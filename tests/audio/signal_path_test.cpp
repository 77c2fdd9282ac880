#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "audio/capture_format.h"
#include "audio/frame_chunker.h"
#include "audio/lane_converter.h"
#include "audio/mono_fold.h"
#include "audio/pcm16.h"
#include "audio/resampler.h"
#include "audio_test_support.h"

namespace voro::audio {
namespace {

using platform::AudioBufferView;
using platform::AudioDelivery;
using platform::CaptureFormat;
using platform::SampleEncoding;
using testing::frame_samples;
using testing::sine;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Pcm16Test, ConvertsClampsAndTruncates) {
  const struct {
    float in;
    std::int16_t out;
  } cases[] = {{1.0F, 32767},  {-1.0F, -32768}, {0.5F, 16384},  {0.99999F, 32767}, {0.0F, 0},
               {-0.00001F, 0}, {2.5F, 32767},   {-7.0F, -32768}, {kInf, 32767},    {-kInf, -32768},
               {kNaN, 0}};
  for (const auto& c : cases) EXPECT_EQ(float_to_pcm16(c.in), c.out) << c.in;
}

TEST(Pcm16Test, ReadsAndWritesLittleEndian) {
  std::array<std::uint8_t, 4> bytes{};
  write_pcm16le(-2, bytes.data());
  write_pcm16le(0x1234, bytes.data() + 2);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xFE, 0xFF, 0x34, 0x12}));
  EXPECT_EQ(read_pcm16le(bytes, 0), -2);
  EXPECT_EQ(read_pcm16le(bytes, 1), 0x1234);
}

std::vector<float> ramp(std::size_t count, float offset = 0.0F) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = offset + static_cast<float>(i) * 0.001F;
  return out;
}

std::vector<float> fold(PlanarMix mix, std::vector<AudioBufferView> buffers, bool non_interleaved = false) {
  std::vector<float> out{9.0F};  // folding clears what was there
  const AudioDelivery delivery{CaptureFormat{48000, 2, SampleEncoding::Float32, non_interleaved}, buffers};
  fold_to_mono(delivery, mix, out);
  return out;
}

TEST(MonoFoldTest, SizesFollowEachLayout) {
  const auto left = ramp(480);
  const auto right = ramp(470, 0.5F);
  const auto third = ramp(480, 0.9F);
  const auto stereo = ramp(2048);
  const auto long_right = ramp(512, 0.5F);
  const std::array<float, 1> short_interleaved{0.1F};
  const struct {
    const char* name;
    PlanarMix mix;
    std::vector<AudioBufferView> buffers;
    std::size_t size;
  } cases[] = {
      {"interleaved stereo 1024 frames", PlanarMix::FirstTwo, {{stereo, 2}}, 1024},
      {"planar 480 and 470", PlanarMix::FirstTwo, {{left, 1}, {right, 1}}, 470},
      {"three planar, first two", PlanarMix::FirstTwo, {{left, 1}, {right, 1}, {third, 1}}, 470},
      {"one mono buffer", PlanarMix::FirstTwo, {{left, 1}}, 480},
      {"channel count 0 reads as mono", PlanarMix::FirstTwo, {{left, 0}}, 480},
      {"shorter than one frame", PlanarMix::FirstTwo, {{short_interleaved, 2}}, 0},
      {"no buffers", PlanarMix::FirstTwo, {}, 0},
      {"tap planar 480 and 512", PlanarMix::All, {{left, 1}, {long_right, 1}}, 480},
      {"tap interleaved stereo of 1024 floats", PlanarMix::All, {{std::span(stereo).first(1024), 2}}, 512},
      {"tap skips empty planar buffers", PlanarMix::All, {{{}, 1}, {left, 1}}, 480},
      {"tap with nothing usable", PlanarMix::All, {{{}, 1}, {{}, 1}}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(fold(c.mix, c.buffers).size(), c.size) << c.name;
}

TEST(MonoFoldTest, MixesAsEachBackendDoes) {
  const std::vector<float> a{0.2F, 0.4F};
  const std::vector<float> b{0.6F, 0.0F};
  const std::vector<float> c{0.4F, 0.8F};
  const std::vector<float> interleaved{0.2F, 0.6F, -0.3F, 0.4F, 0.5F, 0.5F};
  EXPECT_EQ(fold(PlanarMix::FirstTwo, {{a, 1}, {b, 1}, {c, 1}}), (std::vector<float>{0.4F, 0.2F}));
  const auto all = fold(PlanarMix::All, {{a, 1}, {b, 1}, {c, 1}});
  ASSERT_EQ(all.size(), 2U);
  EXPECT_FLOAT_EQ(all[0], 0.4F);
  EXPECT_FLOAT_EQ(all[1], 0.4F);
  const auto three = fold(PlanarMix::FirstTwo, {{interleaved, 3}});
  ASSERT_EQ(three.size(), 2U);
  EXPECT_FLOAT_EQ(three[0], 0.5F / 3.0F);
  EXPECT_FLOAT_EQ(three[1], 1.4F / 3.0F);
  // The tap's non-interleaved flag makes even a single buffer planar.
  EXPECT_EQ(fold(PlanarMix::All, {{interleaved, 2}}, true), interleaved);
}

std::size_t resampled_count(std::uint32_t rate, std::size_t buffer, std::size_t total) {
  StreamResampler resampler(rate);
  std::vector<float> input(buffer, 0.25F);
  std::vector<float> out;
  std::size_t produced = 0;
  for (std::size_t fed = 0; fed < total; fed += buffer) {
    out.clear();
    resampler.push(std::span(input).first(std::min(buffer, total - fed)), out);
    produced += out.size();
  }
  return produced;
}

TEST(StreamResamplerTest, FirstBufferYieldsCeilOfAThird) {
  EXPECT_EQ(resampled_count(48000, 1024, 1024), 342U);
  EXPECT_EQ(resampled_count(48000, 470, 470), 157U);
  EXPECT_EQ(resampled_count(48000, 480, 480), 160U);
  EXPECT_EQ(resampled_count(44100, 1000, 1000), 363U);  // ceil(1000 / 2.75625)
}

TEST(StreamResamplerTest, AnHourOf1024SampleBuffersAt48kHzIsExactly57600000Samples) {
  EXPECT_EQ(resampled_count(48000, 1024, 48000ULL * 3600), 57'600'000U);
}

TEST(StreamResamplerTest, OddRatesAndSizesKeepTheLaneRate) {
  // One output may still wait for the first sample of the next buffer.
  const struct {
    std::uint32_t rate;
    std::size_t buffer;
  } cases[] = {{44100, 1024}, {44100, 441}, {8000, 333}, {22050, 777}, {96000, 1000}, {192000, 4096}};
  for (const auto& c : cases) {
    const std::size_t produced = resampled_count(c.rate, c.buffer, std::size_t{c.rate} * 60);
    EXPECT_LE(produced, 960'000U) << c.rate << " Hz in " << c.buffer;
    EXPECT_GE(produced, 959'999U) << c.rate << " Hz in " << c.buffer;
  }
}

TEST(StreamResamplerTest, InterpolatesAcrossBufferBoundaries) {
  StreamResampler resampler(24000);  // outputs at input positions 0, 1.5, 3, 4.5, ...
  std::vector<float> out;
  resampler.push(std::vector<float>{0.0F, 0.3F, 0.6F}, out);
  EXPECT_EQ(out.size(), 2U);  // position 3 is the next buffer's first sample
  resampler.push(std::vector<float>{0.9F, 1.2F}, out);
  EXPECT_EQ(out.size(), 3U);  // position 4.5 needs the sample after 1.2
  resampler.push(std::vector<float>{1.5F}, out);
  ASSERT_EQ(out.size(), 4U);
  EXPECT_FLOAT_EQ(out[1], 0.45F);
  EXPECT_FLOAT_EQ(out[2], 0.9F);
  EXPECT_FLOAT_EQ(out[3], 1.35F);
}

// A tone pushed through fold, resample, conversion and framing in small native buffers comes out as the same
// tone sampled at 16 kHz: same frequency, same level, and no phase jump at any buffer boundary.
TEST(LaneConverterTest, ToneKeepsFrequencyAndLevel) {
  const struct {
    std::uint32_t rate;
    std::size_t frames_per_buffer;
    double tolerance;  // in 16-bit steps: exact sampling at 48 kHz, linear interpolation otherwise
  } cases[] = {{48000, 1024, 1.0}, {48000, 470, 1.0}, {44100, 441, 80.0}};
  constexpr double kFrequency = 1000.0;
  constexpr double kAmplitude = 0.5;
  for (const auto& c : cases) {
    LaneConverter converter(PlanarMix::FirstTwo);
    std::vector<PcmBytes> frames;
    const std::size_t total = c.rate;  // one second
    for (std::size_t first = 0; first < total; first += c.frames_per_buffer) {
      const std::size_t count = std::min(c.frames_per_buffer, total - first);
      const auto mono = sine(kFrequency, c.rate, count, kAmplitude, first);
      std::vector<float> stereo;
      for (const float s : mono) stereo.insert(stereo.end(), {s, s});
      const std::array<AudioBufferView, 1> buffers{AudioBufferView{stereo, 2}};
      converter.convert(AudioDelivery{CaptureFormat{c.rate, 2, SampleEncoding::Float32, false}, buffers}, frames);
    }
    ASSERT_EQ(frames.size(), 10U) << c.rate;
    std::vector<std::int16_t> lane;
    for (const auto& frame : frames) {
      const auto samples = frame_samples(frame);
      lane.insert(lane.end(), samples.begin(), samples.end());
    }
    const auto expected = sine(kFrequency, kLaneSampleRate, lane.size(), kAmplitude);
    double worst = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < lane.size(); ++i) {
      worst = std::max(worst, std::abs(static_cast<double>(lane[i]) - static_cast<double>(expected[i]) * 32768.0));
      energy += static_cast<double>(lane[i]) * static_cast<double>(lane[i]);
    }
    EXPECT_LE(worst, c.tolerance) << c.rate << " Hz in " << c.frames_per_buffer;
    const double rms = std::sqrt(energy / static_cast<double>(lane.size())) / 32768.0;
    EXPECT_NEAR(rms, kAmplitude / std::sqrt(2.0), 0.002) << c.rate;
  }
}

TEST(LaneConverterTest, BadDeliveriesProduceNothingAndNeverCrash) {
  LaneConverter converter(PlanarMix::All);
  std::vector<PcmBytes> frames;
  const std::vector<float> samples(4800, 0.1F);
  const std::array<AudioBufferView, 1> buffers{AudioBufferView{samples, 1}};
  for (const std::uint32_t rate : {0U, 1U, 7999U, 384000U}) {
    EXPECT_EQ(converter.convert(AudioDelivery{CaptureFormat{rate, 1, SampleEncoding::Float32, false}, buffers},
                                frames),
              0U)
        << rate;
  }
  EXPECT_EQ(converter.convert(AudioDelivery{CaptureFormat{48000, 1, SampleEncoding::Other, false}, buffers}, frames),
            0U);
  EXPECT_EQ(converter.convert(AudioDelivery{CaptureFormat{48000, 1, SampleEncoding::Float32, false}, {}}, frames), 0U);
  EXPECT_TRUE(frames.empty());

  std::vector<float> broken(4800, kNaN);
  for (std::size_t i = 0; i < broken.size(); i += 3) broken[i] = (i % 2 == 0) ? kInf : -kInf;
  const std::array<AudioBufferView, 1> glitch{AudioBufferView{broken, 1}};
  EXPECT_EQ(converter.convert(AudioDelivery{CaptureFormat{48000, 1, SampleEncoding::Float32, false}, glitch}, frames),
            1600U);
  ASSERT_EQ(frames.size(), 1U);
  for (const std::int16_t s : frame_samples(frames[0])) EXPECT_TRUE(s == 0 || s == 32767 || s == -32768);
}

TEST(CaptureFormatTest, RefusesWhatNoDeviceShouldReport) {
  const struct {
    CaptureFormat format;
    bool supported;
  } cases[] = {
      {{48000, 2, SampleEncoding::Float32, false}, true},  {{8000, 1, SampleEncoding::Float32, false}, true},
      {{192000, 16, SampleEncoding::Float32, true}, true}, {{0, 2, SampleEncoding::Float32, false}, false},
      {{1, 2, SampleEncoding::Float32, false}, false},     {{384000, 2, SampleEncoding::Float32, false}, false},
      {{48000, 0, SampleEncoding::Float32, false}, false}, {{48000, 32, SampleEncoding::Float32, false}, false},
      {{48000, 2, SampleEncoding::Other, false}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!unsupported_format_reason(c.format).has_value(), c.supported)
        << c.format.sample_rate << " Hz, " << c.format.channels << " channels";
  }
  EXPECT_EQ(unsupported_format_reason({1, 2, SampleEncoding::Float32, false}), "unsupported capture sample rate 1 Hz");
}

TEST(FrameChunkerTest, EmitsWholeFramesOnly) {
  FrameChunker chunker;
  std::vector<PcmBytes> frames;
  chunker.push(std::vector<float>(1599, 0.5F), frames);
  EXPECT_TRUE(frames.empty());
  chunker.push(std::vector<float>(1602, -0.5F), frames);
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0].size(), kFrameBytes);
  EXPECT_EQ(chunker.pending_samples(), 1U);
  const auto first = frame_samples(frames[0]);
  EXPECT_EQ(first[1598], 16384);
  EXPECT_EQ(first[1599], -16384);
}

}  // namespace
}  // namespace voro::audio
