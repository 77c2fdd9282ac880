#include "audio/echo_gate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "audio/pcm16.h"

namespace voro::audio {
namespace {

constexpr std::size_t kHistoryLimit = 32000;
constexpr std::size_t kFarFrameMinimum = 320;
constexpr auto kFarEndStaleAfter = std::chrono::milliseconds{350};
constexpr std::uint32_t kMinNearRate = 8000;
constexpr std::uint32_t kMaxNearRate = 96000;
constexpr std::size_t kMinNearSamples = 960;
constexpr std::size_t kAnalysedNearSamples = 4000;
constexpr double kNearSilenceRms = 0.004;
constexpr std::size_t kDecimation = 4;
constexpr std::size_t kMaxLag = 2400;
constexpr std::size_t kCandidates = 8;
constexpr double kFarWindowRms = 0.006;
constexpr double kNearWindowRms = 0.004;
constexpr std::size_t kTaps = 24;
constexpr double kRidge = 1e-5;
constexpr std::size_t kResidualBlock = 80;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kMinCorr = 0.45;
constexpr double kMaxResidual = 0.02;
constexpr double kMaxWorstBlock = 0.08;
constexpr double kMinGain = 0.01;
constexpr double kMaxGain = 4.0;

double rms(std::span<const float> samples) {
  double sum = 0.0;
  for (const float s : samples) sum += static_cast<double>(s) * static_cast<double>(s);
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Linear interpolation to 16 kHz; only for analysis, so each frame stands alone.
std::vector<float> near_at_lane_rate(std::vector<float> samples, std::uint32_t rate) {
  if (rate == kLaneSampleRate) return samples;
  const std::uint64_t scaled = static_cast<std::uint64_t>(samples.size()) * kLaneSampleRate;
  if (scaled < rate) return {};
  const std::size_t count = static_cast<std::size_t>(scaled / rate);
  const double step = static_cast<double>(rate) / static_cast<double>(kLaneSampleRate);
  const auto at = [&](std::size_t i) { return i < samples.size() ? samples[i] : 0.0F; };
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double position = static_cast<double>(i) * step;
    const auto j = static_cast<std::size_t>(position);
    const float a = at(j);
    const float b = j + 1 < samples.size() ? samples[j + 1] : a;
    out[i] = a + (b - a) * static_cast<float>(position - static_cast<double>(j));
  }
  return out;
}

// Means of each run of four samples; a remainder of one to three samples is dropped.
template <class Samples>
std::vector<double> decimate(const Samples& samples) {
  std::vector<double> out(samples.size() / kDecimation);
  for (std::size_t i = 0; i < out.size(); ++i) {
    double sum = 0.0;
    for (std::size_t k = 0; k < kDecimation; ++k) sum += static_cast<double>(samples[i * kDecimation + k]);
    out[i] = sum / static_cast<double>(kDecimation);
  }
  return out;
}

struct Candidate {
  std::size_t start;
  double corr;
};

// Solves R w = p in place by Gauss-Jordan elimination with partial pivoting; false when a pivot vanishes.
bool solve(std::array<std::array<double, kTaps + 1>, kTaps>& augmented) {
  for (std::size_t col = 0; col < kTaps; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < kTaps; ++row) {
      if (std::abs(augmented[row][col]) > std::abs(augmented[pivot][col])) pivot = row;
    }
    if (std::abs(augmented[pivot][col]) <= kEpsilon) return false;
    std::swap(augmented[col], augmented[pivot]);
    const double scale = augmented[col][col];
    for (double& value : augmented[col]) value /= scale;
    for (std::size_t row = 0; row < kTaps; ++row) {
      if (row == col) continue;
      const double factor = augmented[row][col];
      if (factor == 0.0) continue;
      for (std::size_t k = col; k <= kTaps; ++k) augmented[row][k] -= factor * augmented[col][k];
    }
  }
  return true;
}

// Σ a[i]·b[i] with eight running sums, so the additions do not wait on one another.
double dot(const double* a, const double* b, std::size_t n) {
  std::array<double, 8> sums{};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    for (std::size_t k = 0; k < 8; ++k) sums[k] += a[i + k] * b[i + k];
  }
  double total = 0.0;
  for (; i < n; ++i) total += a[i] * b[i];
  for (const double sum : sums) total += sum;
  return total;
}

// The kCandidates alignments of `near` in the last kMaxLag + 1 positions of `far` with the highest correlation,
// best first (equal correlations keep the order of the search, which runs from the newest alignment back). The
// same windows and quiet-window rules as normalized_correlation, computed at a fraction of its cost: the window
// sums come from running sums, and the cross term from one product per sample, because the centred near end
// sums to zero and so Σ (far - mean)·(near - mean) is Σ far·(near - mean).
std::vector<Candidate> best_alignments(const std::vector<double>& far, const std::vector<double>& near) {
  const std::size_t m = near.size();
  const auto count = static_cast<double>(m);
  std::vector<Candidate> candidates;
  double near_sum = 0.0;
  double near_energy = 0.0;
  for (const double v : near) {
    near_sum += v;
    near_energy += v * v;
  }
  if (m < 2 || std::sqrt(near_energy / count) < kNearWindowRms) return candidates;
  const double near_mean = near_sum / count;
  std::vector<double> centred(m);
  double syy = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    centred[i] = near[i] - near_mean;
    syy += centred[i] * centred[i];
  }
  if (syy <= kEpsilon) return candidates;

  std::vector<double> sums(far.size() + 1, 0.0);
  std::vector<double> energies(far.size() + 1, 0.0);
  for (std::size_t i = 0; i < far.size(); ++i) {
    sums[i + 1] = sums[i] + far[i];
    energies[i + 1] = energies[i] + far[i] * far[i];
  }

  const std::size_t span = far.size() - m;
  const std::size_t max_lag = std::min(span, kMaxLag);
  candidates.reserve(kCandidates + 1);
  for (std::size_t lag = 0; lag <= max_lag; ++lag) {
    const std::size_t start = span - lag;
    const double far_sum = sums[start + m] - sums[start];
    const double far_energy = energies[start + m] - energies[start];
    if (std::sqrt(far_energy / count) < kFarWindowRms) continue;
    const double sxx = far_energy - far_sum * far_sum / count;
    if (sxx <= kEpsilon) continue;
    const double r = std::abs(dot(far.data() + start, centred.data(), m)) / std::sqrt(sxx * syy);
    if (!std::isfinite(r)) continue;
    const auto after_equal =
        std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.corr < r; });
    candidates.insert(after_equal, Candidate{start, r});
    if (candidates.size() > kCandidates) candidates.pop_back();
  }
  return candidates;
}

}  // namespace

std::optional<double> normalized_correlation(std::span<const double> far, std::span<const double> near) {
  const std::size_t n = far.size();
  if (n != near.size() || n < 2) return std::nullopt;
  double far_sum = 0.0;
  double far_energy = 0.0;
  double near_sum = 0.0;
  double near_energy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    far_sum += far[i];
    far_energy += far[i] * far[i];
    near_sum += near[i];
    near_energy += near[i] * near[i];
  }
  const auto count = static_cast<double>(n);
  if (std::sqrt(far_energy / count) < kFarWindowRms || std::sqrt(near_energy / count) < kNearWindowRms) {
    return std::nullopt;
  }
  const double far_mean = far_sum / count;
  const double near_mean = near_sum / count;
  double sxx = 0.0;
  double syy = 0.0;
  double sxy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = far[i] - far_mean;
    const double b = near[i] - near_mean;
    sxx += a * a;
    syy += b * b;
    sxy += a * b;
  }
  if (sxx <= kEpsilon || syy <= kEpsilon) return std::nullopt;
  const double r = std::abs(sxy) / std::sqrt(sxx * syy);
  if (!std::isfinite(r)) return std::nullopt;
  return r;
}

std::optional<EchoFit> fitted_echo_path(std::span<const double> far, std::size_t start,
                                        std::span<const double> near, double corr) {
  const std::size_t n = near.size();
  if (start < kTaps - 1 || start + n > far.size() || n == 0) return std::nullopt;
  double near_mean = 0.0;
  for (const double v : near) near_mean += v;
  near_mean /= static_cast<double>(n);
  double far_mean = 0.0;
  for (std::size_t i = start - (kTaps - 1); i < start + n; ++i) far_mean += far[i];
  far_mean /= static_cast<double>(n + kTaps - 1);

  // The centred far end from kTaps - 1 samples before the window: tap k of sample i is x[i + kTaps - 1 - k].
  std::vector<double> x(n + kTaps - 1);
  for (std::size_t j = 0; j < x.size(); ++j) x[j] = far[start - (kTaps - 1) + j] - far_mean;
  std::vector<double> d(n);
  double near_energy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    d[i] = near[i] - near_mean;
    near_energy += d[i] * d[i];
  }
  const double* current = x.data() + (kTaps - 1);  // tap 0 of sample 0

  std::array<std::array<double, kTaps + 1>, kTaps> system{};  // [R | p]
  // The first row and p as whole sums; every other entry of R from the one above and to its left, since shifting
  // both taps by one only trades the window's first product for the one before it.
  for (std::size_t col = 0; col < kTaps; ++col) {
    system[0][col] = dot(current, current - col, n);
    system[col][kTaps] = dot(d.data(), current - col, n);
  }
  for (std::size_t row = 1; row < kTaps; ++row) {
    for (std::size_t col = row; col < kTaps; ++col) {
      system[row][col] = system[row - 1][col - 1] + current[-1 - static_cast<std::ptrdiff_t>(row - 1)] *
                                                        current[-1 - static_cast<std::ptrdiff_t>(col - 1)] -
                         current[n - row] * current[n - col];
    }
  }
  const double far_energy = system[0][0];
  if (near_energy <= kEpsilon || far_energy <= kEpsilon) return std::nullopt;
  double trace = 0.0;
  for (std::size_t row = 0; row < kTaps; ++row) {
    for (std::size_t col = 0; col < row; ++col) system[row][col] = system[col][row];
    trace += system[row][row];
  }
  const double lambda = trace / static_cast<double>(kTaps);
  if (lambda <= kEpsilon) return std::nullopt;
  for (std::size_t row = 0; row < kTaps; ++row) system[row][row] += lambda * kRidge;
  if (!solve(system)) return std::nullopt;

  std::array<double, kTaps> weights{};
  for (std::size_t k = 0; k < kTaps; ++k) weights[k] = system[k][kTaps];
  double error_total = 0.0;
  double echo_energy = 0.0;
  double worst_block = 0.0;
  double block_error = 0.0;
  double block_energy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    double y = 0.0;
    for (std::size_t k = 0; k < kTaps; ++k) y += weights[k] * current[i - k];
    const double e = (d[i] - y) * (d[i] - y);
    block_error += e;
    block_energy += d[i] * d[i];
    error_total += e;
    echo_energy += y * y;
    if ((i + 1) % kResidualBlock == 0 || i + 1 == n) {
      if (block_energy <= kEpsilon) return std::nullopt;
      worst_block = std::max(worst_block, block_error / block_energy);
      block_error = 0.0;
      block_energy = 0.0;
    }
  }
  const double residual = error_total / near_energy;
  const double gain = std::sqrt(echo_energy / far_energy);
  if (!std::isfinite(residual) || !std::isfinite(worst_block) || !std::isfinite(gain)) return std::nullopt;
  return EchoFit{corr, residual, worst_block, gain};
}

void EchoGate::observe_far_end(std::span<const std::uint8_t> pcm) {
  const auto now = clock_.now();
  if (pcm.empty() || pcm.size() % 2 != 0) return;
  const std::vector<float> samples = pcm16le_to_unit(pcm);
  if (samples.size() < kFarFrameMinimum) return;
  if (last_far_end_ && !far_end_fresh(now)) history_.clear();
  history_.insert(history_.end(), samples.begin(), samples.end());
  while (history_.size() > kHistoryLimit) history_.pop_front();
  last_far_end_ = now;
}

bool EchoGate::classify_near_end(std::span<const std::uint8_t> pcm, std::uint32_t sample_rate) {
  const auto now = clock_.now();
  if (sample_rate < kMinNearRate || sample_rate > kMaxNearRate || pcm.empty() || pcm.size() % 2 != 0) return false;
  std::vector<float> near = near_at_lane_rate(pcm16le_to_unit(pcm), sample_rate);
  if (near.size() < kMinNearSamples) return false;
  if (near.size() > kAnalysedNearSamples) {
    near.erase(near.begin(), near.end() - static_cast<std::ptrdiff_t>(kAnalysedNearSamples));
  }
  if (rms(near) < kNearSilenceRms) return false;
  if (!last_far_end_ || !far_end_fresh(now) || history_.size() < near.size()) return false;

  const std::vector<double> far4 = decimate(history_);
  const std::vector<double> near4 = decimate(near);
  if (near4.empty() || far4.size() < near4.size()) return false;

  const std::vector<Candidate> candidates = best_alignments(far4, near4);
  std::optional<EchoFit> best;
  for (const Candidate& candidate : candidates) {
    if (candidate.start < kTaps - 1 || candidate.corr < kMinCorr) continue;
    const auto fit = fitted_echo_path(far4, candidate.start, near4, candidate.corr);
    if (fit && (!best || fit->residual < best->residual)) best = fit;
  }
  if (!best || best->corr < kMinCorr || best->residual > kMaxResidual || best->worst_block > kMaxWorstBlock ||
      best->gain < kMinGain || best->gain > kMaxGain) {
    return false;
  }
  if (echo_count_ != std::numeric_limits<std::uint64_t>::max()) ++echo_count_;
  return true;
}

void EchoGate::clear_far_end() {
  history_.clear();
  last_far_end_.reset();
}

bool EchoGate::far_end_fresh(std::chrono::steady_clock::time_point now) const {
  return now >= *last_far_end_ && now - *last_far_end_ <= kFarEndStaleAfter;
}

}  // namespace voro::audio
