#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "audio/capture_health.h"
#include "audio/lane_analysis.h"
#include "audio_test_support.h"

namespace voro::audio {
namespace {

using namespace std::chrono_literals;
using testing::to_pcm;

TEST(LaneAnalysisTest, SilencesEchoAndStampsBothLanesOnOneClock) {
  ManualClock clock(std::chrono::system_clock::time_point{std::chrono::milliseconds{1'700'000'000'000}});
  LaneAnalysis analysis(clock);
  std::vector<float> far = testing::sine(440.0, 16000, 16000, 0.4);
  for (std::size_t i = 0; i < far.size(); ++i) far[i] += testing::sine(1234.5, 16000, 1, 0.2, i * 7)[0];
  for (std::size_t first = 0; first < far.size(); first += kFrameSamples) {
    analysis.observe_far_end(to_pcm(std::vector(far.begin() + static_cast<std::ptrdiff_t>(first),
                                                far.begin() + static_cast<std::ptrdiff_t>(first + kFrameSamples))));
    clock.advance(100ms);
  }
  std::vector<float> echo(far.end() - 3200, far.end() - 1600);
  for (float& s : echo) s *= 0.3F;
  const PcmBytes sent = analysis.gate_rep_frame(to_pcm(echo), 16000);
  EXPECT_EQ(sent, PcmBytes(kFrameBytes, 0));
  EXPECT_EQ(analysis.echo_gate().echo_count(), 1U);

  const PcmBytes quiet(kFrameBytes, 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(analysis.observe_activity(Lane::Customer, quiet).has_value());
  }
  const auto change = analysis.observe_activity(Lane::Customer, quiet);
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->lane, Lane::Customer);
  EXPECT_FALSE(change->active);
  EXPECT_EQ(change->at_ms, 1'700'000'001'000);  // ten far-end frames of 100 ms after the start
  // The rep lane has its own detector, still calibrating.
  EXPECT_FALSE(analysis.observe_activity(Lane::Rep, quiet).has_value());
  analysis.reset_activity();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(analysis.observe_activity(Lane::Customer, quiet).has_value());
}

TEST(CaptureHealthTest, PayloadsFollowTheLaneAndKind) {
  const struct {
    CaptureHealthEvent event;
    const char* json;
  } cases[] = {
      {{"c1", 4, Lane::Rep, HealthKind::FirstPcm, "screen_capture_kit_microphone", "mic-1", "Mic"},
       R"({"backend":"screen_capture_kit_microphone","call_id":"c1","device_id":"mic-1","device_name":"Mic",)"
       R"("health_event":"first_pcm","message":null,"sample_rate":16000,"source":"rep","status":"active",)"
       R"("stream_generation":4})"},
      {{"c1", 4, Lane::Rep, HealthKind::CallbackGap, "screen_capture_kit_microphone", "mic-1", "Mic"},
       R"({"backend":"screen_capture_kit_microphone","call_id":"c1","device_id":"mic-1","device_name":"Mic",)"
       R"("health_event":"callback_gap","message":"Native microphone capture stopped receiving PCM callbacks. )"
       R"(Voro is attempting recovery.","sample_rate":16000,"source":"rep","status":"failed",)"
       R"("stream_generation":4})"},
      {{"c2", 9, Lane::Customer, HealthKind::CallbackRecovered, "core_audio_tap", std::nullopt, std::nullopt},
       R"({"backend":"core_audio_tap","call_id":"c2","health_event":"callback_recovered",)"
       R"("message":"Customer audio capture recovered.","sample_rate":16000,"source":"customer",)"
       R"("status":"active","stream_generation":9})"},
      {{"c2", 9, Lane::Customer, HealthKind::CallbackGap, "screen_capture_kit", std::nullopt, std::nullopt},
       R"({"backend":"screen_capture_kit","call_id":"c2","health_event":"callback_gap",)"
       R"("message":"Customer audio capture stopped receiving PCM callbacks. Voro is attempting recovery.",)"
       R"("sample_rate":16000,"source":"customer","status":"failed","stream_generation":9})"},
      {{"c1", 4, Lane::Rep, HealthKind::LaneSilent, "pulse_microphone", "mic-1", "Mic"},
       R"({"backend":"pulse_microphone","call_id":"c1","device_id":"mic-1","device_name":"Mic",)"
       R"("health_event":"lane_silent","message":"Voro hears only silence from the microphone. Check the )"
       R"(selected input device.","sample_rate":16000,"source":"rep","status":"warning","stream_generation":4})"},
      {{"c1", 4, Lane::Rep, HealthKind::LaneSound, "pulse_microphone", "mic-1", "Mic"},
       R"({"backend":"pulse_microphone","call_id":"c1","device_id":"mic-1","device_name":"Mic",)"
       R"("health_event":"lane_sound","message":"Voro hears only silence from the microphone. Check the )"
       R"(selected input device.","sample_rate":16000,"source":"rep","status":"active","stream_generation":4})"},
  };
  for (const auto& c : cases) EXPECT_EQ(capture_health_payload(c.event).dump(), c.json);
}

// A frame at one constant sample value.
PcmBytes frame_at(std::int16_t value) {
  PcmBytes frame;
  for (std::size_t i = 0; i < kFrameSamples; ++i) {
    frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
    frame.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  }
  return frame;
}

TEST(CaptureHealthTest, ALongUnbrokenSilenceIsReportedOncePerStretchAndItsEndAfterwards) {
  SilenceWatch watch;
  const auto run = [&](std::size_t frames, std::int16_t level) {
    std::vector<HealthKind> reports;
    for (std::size_t i = 0; i < frames; ++i) {
      if (auto kind = watch.note_frame(frame_at(level))) reports.push_back(*kind);
    }
    return reports;
  };
  using Reports = std::vector<HealthKind>;
  // Dither at the edge of silence counts as silence; one frame with any sound in it starts the count again, and
  // ends nothing that was not reported.
  EXPECT_EQ(run(kSilentFramesBeforeWarning - 1, 0), Reports{});
  EXPECT_EQ(run(1, 5), Reports{});
  EXPECT_EQ(run(kSilentFramesBeforeWarning - 1, -4), Reports{});
  EXPECT_EQ(run(1, 4), Reports{HealthKind::LaneSilent});
  EXPECT_EQ(run(3 * kSilentFramesBeforeWarning, 0), Reports{});
  // Sound after a reported stretch says so once; the next stretch is reported again.
  EXPECT_EQ(run(2, -300), Reports{HealthKind::LaneSound});
  EXPECT_EQ(run(kSilentFramesBeforeWarning, 0), Reports{HealthKind::LaneSilent});
  EXPECT_EQ(run(1, 300), Reports{HealthKind::LaneSound});
}

TEST(CaptureHealthTest, RecoveryOutranksTheFirstFrameAndEachEpisodeReportsOnce) {
  CaptureHealthFlags flags;
  EXPECT_EQ(note_frame_accepted(flags), HealthKind::FirstPcm);
  EXPECT_EQ(note_frame_accepted(flags), std::nullopt);
  EXPECT_TRUE(note_gap(flags));
  EXPECT_FALSE(note_gap(flags));
  EXPECT_EQ(note_frame_accepted(flags), HealthKind::CallbackRecovered);
  CaptureHealthFlags fresh;
  EXPECT_TRUE(note_gap(fresh));
  EXPECT_EQ(note_frame_accepted(fresh), HealthKind::CallbackRecovered);
  EXPECT_EQ(note_frame_accepted(fresh), std::nullopt);
}

}  // namespace
}  // namespace voro::audio
