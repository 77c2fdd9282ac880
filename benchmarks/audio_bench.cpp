#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/frame_format.h"
#include "audio/lane_analysis.h"
#include "audio/lane_converter.h"
#include "base/clock.h"

// Costs of the call audio path, reported as a share of one core at real time: "core_share" is the CPU time spent
// per second of audio, shown as a time (0.02s means 2 % of one core). The echo gate runs under the live stream's lock for every microphone frame, so its
// worst case matters most.

namespace {

using voro::audio::Lane;
using voro::audio::LaneAnalysis;
using voro::audio::LaneConverter;
using voro::audio::PcmBytes;
using voro::audio::PlanarMix;
using voro::platform::AudioBufferView;
using voro::platform::AudioDelivery;
using voro::platform::CaptureFormat;
using voro::platform::SampleEncoding;

constexpr std::size_t kNativeFrames = 1024;

// Speech-like enough for the gate: two tones and deterministic noise, different per lane.
std::vector<float> signal(std::size_t count, double rate, std::uint32_t seed) {
  std::vector<float> out(count);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525U + 1013904223U;
    const double t = static_cast<double>(i) / rate;
    const double noise = static_cast<double>(state >> 8) / static_cast<double>(1U << 24) - 0.5;
    out[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * (180.0 + seed) * t) +
                                0.1 * std::sin(2.0 * std::numbers::pi * 1300.0 * t) + 0.2 * noise);
  }
  return out;
}

std::vector<float> interleave(const std::vector<float>& mono, std::size_t channels) {
  std::vector<float> out;
  out.reserve(mono.size() * channels);
  for (const float s : mono) out.insert(out.end(), channels, s);
  return out;
}

PcmBytes to_pcm(const std::vector<float>& samples) {
  LaneConverter converter(PlanarMix::FirstTwo);
  std::vector<PcmBytes> frames;
  const std::array<AudioBufferView, 1> buffers{AudioBufferView{samples, 1}};
  converter.convert(AudioDelivery{CaptureFormat{16000, 1, SampleEncoding::Float32, false}, buffers}, frames);
  return frames.front();
}

void BM_LaneConversionPerBuffer(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  const auto stereo = interleave(signal(kNativeFrames, rate, 1), 2);
  const std::array<AudioBufferView, 1> buffers{AudioBufferView{stereo, 2}};
  const AudioDelivery delivery{CaptureFormat{rate, 2, SampleEncoding::Float32, false}, buffers};
  LaneConverter converter(PlanarMix::FirstTwo);
  std::vector<PcmBytes> frames;
  for (auto _ : state) {
    frames.clear();
    benchmark::DoNotOptimize(converter.convert(delivery, frames));
  }
  const double audio_seconds = static_cast<double>(kNativeFrames) / static_cast<double>(rate);
  state.counters["core_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * audio_seconds,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LaneConversionPerBuffer)->Arg(48000)->Arg(44100);

// One microphone frame against a full two-second far end that it does not echo: every lag is searched.
void BM_EchoGateWorstCaseFrame(benchmark::State& state) {
  voro::ManualClock clock;
  LaneAnalysis analysis(clock);
  const auto far = signal(32000, 16000, 2);
  for (std::size_t first = 0; first < far.size(); first += voro::audio::kFrameSamples) {
    analysis.observe_far_end(to_pcm({far.begin() + static_cast<std::ptrdiff_t>(first),
                                     far.begin() + static_cast<std::ptrdiff_t>(first + voro::audio::kFrameSamples)}));
  }
  const PcmBytes near = to_pcm(signal(voro::audio::kFrameSamples, 16000, 3));
  for (auto _ : state) benchmark::DoNotOptimize(analysis.gate_rep_frame(near, 16000));
  state.counters["core_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.1,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EchoGateWorstCaseFrame)->Unit(benchmark::kMillisecond);

// One second of a call: the lanes arrive as 48 kHz native buffers of 960 frames (stereo for the call, mono for
// the microphone), are converted and framed; the call's frames feed the echo gate's far end, the microphone's
// pass the gate, and each lane feeds its activity detector. Argument 0 runs the call lane alone, 1 both lanes;
// the microphone lane costs the difference.
void BM_CallAudioOneSecond(benchmark::State& state) {
  constexpr std::size_t kBuffer = 960;  // 20 ms, so a second is a whole number of buffers
  const bool with_microphone = state.range(0) == 1;
  voro::ManualClock clock;
  LaneAnalysis analysis(clock);
  LaneConverter customer(PlanarMix::FirstTwo);
  LaneConverter rep(PlanarMix::FirstTwo);
  const auto call_audio = interleave(signal(48000, 48000, 4), 2);
  const auto microphone = signal(48000, 48000, 5);
  std::vector<PcmBytes> customer_frames;
  std::vector<PcmBytes> rep_frames;
  for (auto _ : state) {
    for (std::size_t first = 0; first < 48000; first += kBuffer) {
      customer_frames.clear();
      const std::array<AudioBufferView, 1> call_buffers{
          AudioBufferView{std::span(call_audio).subspan(first * 2, kBuffer * 2), 2}};
      customer.convert(AudioDelivery{CaptureFormat{48000, 2, SampleEncoding::Float32, false}, call_buffers},
                       customer_frames);
      for (const PcmBytes& frame : customer_frames) {
        analysis.observe_far_end(frame);
        benchmark::DoNotOptimize(analysis.observe_activity(Lane::Customer, frame));
        clock.advance(std::chrono::milliseconds{100});
      }
      if (!with_microphone) continue;
      rep_frames.clear();
      const std::array<AudioBufferView, 1> mic_buffers{
          AudioBufferView{std::span(microphone).subspan(first, kBuffer), 1}};
      rep.convert(AudioDelivery{CaptureFormat{48000, 1, SampleEncoding::Float32, false}, mic_buffers}, rep_frames);
      for (PcmBytes& frame : rep_frames) {
        const PcmBytes sent = analysis.gate_rep_frame(std::move(frame), 16000);
        benchmark::DoNotOptimize(analysis.observe_activity(Lane::Rep, sent));
      }
    }
  }
  state.SetLabel(with_microphone ? "both lanes" : "call lane");
  state.counters["core_share"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CallAudioOneSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
