// The echo gate's decisions over a fixed corpus of call audio, frame by frame, against the decisions recorded in
// fixtures/echo_gate_decisions.txt. The corpus covers what a call holds: echo at several delays, levels and room
// noises, the rep talking alone, both talking at once, silence, a far end that stops, a 48 kHz microphone. Any
// change to how the gate decides shows here as the scenarios and frames whose decision moved.
//
// VORO_RECORD_ECHO_DECISIONS=1 rewrites the fixture from the gate as it stands.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <array>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "audio/echo_gate.h"
#include "audio_test_support.h"
#include "base/atomic_file.h"
#include "support/test_paths.h"

namespace voro::audio {
namespace {

using namespace std::chrono_literals;
using testing::to_pcm;

const std::string kFixture = voro::testing::test_path_text(VORO_AUDIO_FIXTURES "/echo_gate_decisions.txt");
constexpr std::size_t kRate = 16000;

// Deterministic speech-like audio: a voiced sound with a gliding pitch and a few harmonics, syllables about four
// times a second, breath noise, and short pauses.
std::vector<float> talker(std::size_t count, double pitch, std::uint32_t seed) {
  std::vector<float> out(count);
  std::uint32_t state = seed;
  double phase = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f0 = pitch * (1.0 + 0.15 * std::sin(2.0 * std::numbers::pi * 0.7 * t + seed));
    phase += 2.0 * std::numbers::pi * f0 / kRate;
    const double syllable = std::max(0.0, std::sin(2.0 * std::numbers::pi * 3.7 * t + 0.3 * seed));
    double voiced = 0.0;
    for (int h = 1; h <= 5; ++h) voiced += std::sin(h * phase) / h;
    state = state * 1664525U + 1013904223U;
    const double breath = static_cast<double>(state >> 8) / static_cast<double>(1U << 24) - 0.5;
    out[i] = static_cast<float>(0.25 * syllable * voiced + 0.02 * breath);
  }
  return out;
}

std::vector<float> noise(std::size_t count, double level, std::uint32_t seed) {
  std::vector<float> out(count);
  std::uint32_t state = seed;
  for (float& s : out) {
    state = state * 1664525U + 1013904223U;
    s = static_cast<float>(level * (static_cast<double>(state >> 8) / static_cast<double>(1U << 24) * 2.0 - 1.0));
  }
  return out;
}

// The far end as the microphone hears it through a room: delayed, filtered by a short path, scaled.
std::vector<float> through_room(const std::vector<float>& far, std::size_t delay, double gain) {
  constexpr std::array<double, 4> kPath{0.7, 0.2, -0.12, 0.05};
  std::vector<float> out(far.size(), 0.0F);
  for (std::size_t i = 0; i < far.size(); ++i) {
    double sum = 0.0;
    for (std::size_t k = 0; k < kPath.size(); ++k) {
      if (i >= delay + k * 3) sum += kPath[k] * static_cast<double>(far[i - delay - k * 3]);
    }
    out[i] = static_cast<float>(gain * sum);
  }
  return out;
}

std::vector<float> plus(std::vector<float> a, const std::vector<float>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
  return a;
}

// Linear interpolation from 16 kHz to `rate`, for a microphone that runs faster.
std::vector<float> at_rate(const std::vector<float>& samples, std::uint32_t rate) {
  const std::size_t count = samples.size() * rate / kRate;
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double position = static_cast<double>(i) * kRate / rate;
    const auto j = static_cast<std::size_t>(position);
    const float a = samples[j];
    const float b = j + 1 < samples.size() ? samples[j + 1] : a;
    out[i] = a + (b - a) * static_cast<float>(position - static_cast<double>(j));
  }
  return out;
}

struct Scenario {
  std::string name;
  std::vector<float> far;   // the customer lane, 16 kHz
  std::vector<float> near;  // the microphone, 16 kHz
  std::uint32_t near_rate = kRate;
  std::size_t far_gap_from = SIZE_MAX;  // from this frame on the far end stops arriving
};

std::vector<Scenario> corpus() {
  constexpr std::size_t kSeconds = 3;
  constexpr std::size_t n = kSeconds * kRate;
  std::vector<Scenario> out;
  const auto far = talker(n, 140.0, 1);
  const auto rep = talker(n, 210.0, 2);
  for (const std::size_t delay : {320U, 2400U, 7200U}) {
    for (const double gain : {0.05, 0.4}) {
      for (const double room : {0.0, 0.003, 0.01}) {
        std::ostringstream name;
        name << "echo delay=" << delay << " gain=" << gain << " room=" << room;
        out.push_back({name.str(), far, plus(through_room(far, delay, gain), noise(n, room, 11))});
      }
    }
  }
  for (const double level : {0.01, 0.05, 0.3}) {
    out.push_back({"double talk rep=" + std::to_string(level), far,
                   plus(through_room(far, 2400, 0.4), [&] {
                     auto r = rep;
                     for (float& s : r) s = static_cast<float>(static_cast<double>(s) * level / 0.25);
                     return r;
                   }())});
  }
  out.push_back({"rep alone", far, rep});
  out.push_back({"rep alone, far quiet", noise(n, 0.002, 5), rep});
  out.push_back({"silence", far, noise(n, 0.0005, 6)});
  out.push_back({"plain copy of the far end", far, far});
  out.push_back({"echo then the far end stops", far, through_room(far, 2400, 0.4), kRate, 20});
  out.push_back({"echo at 48 kHz", far, at_rate(through_room(far, 2400, 0.4), 48000), 48000});
  return out;
}

// One decision per microphone frame after the first 0.5 s: '1' echo, '0' not.
std::string decisions(const Scenario& scenario) {
  ManualClock clock;
  EchoGate gate(clock);
  const std::size_t near_frame = kFrameSamples * scenario.near_rate / kRate;
  std::string out;
  for (std::size_t frame = 0; (frame + 1) * kFrameSamples <= scenario.far.size(); ++frame) {
    if (frame < scenario.far_gap_from) {
      gate.observe_far_end(to_pcm(std::vector<float>(
          scenario.far.begin() + static_cast<std::ptrdiff_t>(frame * kFrameSamples),
          scenario.far.begin() + static_cast<std::ptrdiff_t>((frame + 1) * kFrameSamples))));
    }
    const auto near = to_pcm(std::vector<float>(
        scenario.near.begin() + static_cast<std::ptrdiff_t>(frame * near_frame),
        scenario.near.begin() + static_cast<std::ptrdiff_t>((frame + 1) * near_frame)));
    const bool echo = gate.classify_near_end(near, scenario.near_rate);
    if (frame >= 5) out += echo ? '1' : '0';
    clock.advance(100ms);
  }
  return out;
}

TEST(EchoGateCorpus, DecisionsMatchTheRecordedOnes) {
  std::map<std::string, std::string> now;
  for (const auto& scenario : corpus()) now[scenario.name] = decisions(scenario);

  if (std::getenv("VORO_RECORD_ECHO_DECISIONS") != nullptr) {
    std::string text;
    for (const auto& [name, made] : now) text += name + ": " + made + "\n";
    ASSERT_TRUE(write_file_atomically(kFixture, text));
    GTEST_SKIP() << "recorded " << kFixture;
  }

  std::map<std::string, std::string> recorded;
  std::ifstream in(kFixture);
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.rfind(": ");
    if (colon != std::string::npos) recorded[line.substr(0, colon)] = line.substr(colon + 2);
  }
  ASSERT_EQ(recorded.size(), now.size()) << "the fixture and the corpus list different scenarios";
  std::size_t echo_frames = 0;
  for (const auto& [name, made] : now) {
    EXPECT_EQ(made, recorded[name]) << name;
    echo_frames += static_cast<std::size_t>(std::count(made.begin(), made.end(), '1'));
  }
  // The corpus must exercise both answers, or equality says little.
  EXPECT_GT(echo_frames, 0U);
}

}  // namespace
}  // namespace voro::audio
