#include "notch/guide.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "feature_flags/feature_flags.h"
#include "net/oneshot.h"
#include "notch/guide_snap.h"
#include "notch/notch_environment.h"
#include "webapp/window_declarations.h"

namespace voro::notch {
namespace {

constexpr std::string_view kGuideLogTarget = "voro_desktop_lib::guide";
constexpr std::int32_t kFallbackHalf = 32;

using platform::PhysicalPosition;
template <class T>
using Answer = Result<T, std::string>;

// The nine calibration points, rows from the top, left to right.
constexpr std::pair<float, float> kGridPoints[] = {
    {0.05f, 0.05f}, {0.5f, 0.05f}, {0.95f, 0.05f}, {0.05f, 0.5f}, {0.5f, 0.5f},
    {0.95f, 0.5f},  {0.05f, 0.95f}, {0.5f, 0.95f}, {0.95f, 0.95f},
};

std::int32_t saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

// NaN counts as 0; everything else is kept within [0, 1].
double clamp_unit(float value) { return std::isnan(value) ? 0.0 : std::clamp(static_cast<double>(value), 0.0, 1.0); }

platform::DesktopWindows* window_named(ipc::App& app, std::string_view label) {
  const auto desktop = app.desktop.get();
  if (!desktop) return nullptr;
  auto& windows = desktop->windows();
  return windows.exists(label) ? &windows : nullptr;
}

PhysicalPosition place(const CaptureBounds& area, double x, double y, std::int32_t half) {
  return {saturate(std::llround(x * area.width) + area.origin_x - half),
          saturate(std::llround(y * area.height) + area.origin_y - half)};
}

// The monitor the notch is on, else the primary one as the guide window's shell sees it.
Answer<std::optional<platform::MonitorInfo>> guide_monitor(platform::DesktopWindows& windows) {
  auto current = windows.current_monitor(kNotchWindowLabel);
  if (!current) return err(std::move(current.error()));
  if (current.value()) return current;
  if (!windows.exists(kGuideWindowLabel)) return std::optional<platform::MonitorInfo>();
  auto primary = windows.primary_monitor();
  return primary ? primary.value() : std::optional<platform::MonitorInfo>();
}

Result<void, std::string> set_guide_position(ipc::App& app, PhysicalPosition position) {
  auto* windows = window_named(app, kGuideWindowLabel);
  if (windows == nullptr) return err(std::string("guide window missing"));
  if (auto shown = windows->show(kGuideWindowLabel); !shown) return shown;
  return windows->set_position(kGuideWindowLabel, position);
}

Result<void, std::string> hide_guide(ipc::App& app) {
  auto* windows = window_named(app, kGuideWindowLabel);
  if (windows == nullptr) return err(std::string("guide window missing"));
  return windows->hide(kGuideWindowLabel);
}

// Runs `work` on the main thread and awaits its answer; `closed` when it never comes (the loop dropped it).
template <class T>
net::Task<Answer<T>> on_main(ipc::App& app, std::function<Answer<T>()> work, std::string_view closed) {
  const auto desktop = app.desktop.get();
  if (!desktop) co_return work();
  auto channel = net::make_oneshot<Answer<T>>();
  auto reply = std::make_shared<net::OneShotSender<Answer<T>>>(std::move(channel.first));
  desktop->run_on_main([reply, work = std::move(work)] { (void)reply->try_send(work()); });
  auto answer = co_await channel.second.receive();
  if (!answer) co_return err(std::string(closed));
  co_return std::move(*answer);
}

void emit_phase(ipc::App& app, const std::optional<std::string>& label, std::string_view phase) {
  const nlohmann::json payload{{"label", label ? nlohmann::json(*label) : nlohmann::json(nullptr)},
                               {"phase", phase}};
  (void)app.events->emit(kGuideEvent, payload);
}

// S + round((E - S) * t) along one axis.
std::int32_t eased(std::int32_t from, std::int32_t to, double t) {
  return saturate(from + std::llround((static_cast<double>(to) - from) * t));
}

struct Mapping {
  std::optional<CaptureBounds> bounds;
  protocol::GuideTarget target;
};

// The flight after its start: every failure ends it at once, with nothing more emitted.
net::Task<Result<void, std::string>> fly(ipc::App& app, std::shared_ptr<GuideEnvironment> environment,
                                         protocol::GuideTarget requested) {
  net::Runtime& runtime = environment->runtime;
  // The mapping and the snap run desktop scripts, so they block a thread of the blocking pool, not the runtime.
  auto map_target = [environment, requested] {
    Mapping mapping{guide_mapping_bounds(environment->displays, environment->scripts), requested};
    if (mapping.bounds) {
      mapping.target = snap_guide_target(environment->displays, environment->scripts, *mapping.bounds, requested);
    }
    return mapping;
  };
  const Mapping mapping = co_await runtime.run_blocking(std::move(map_target));
  const auto& target = mapping.target;

  std::function<Answer<PhysicalPosition>()> anchor = [&app] { return notch_anchor(app); };
  const auto start = co_await on_main(app, std::move(anchor), "notch anchor channel closed");
  if (!start) co_return err(start.error());
  std::function<Answer<PhysicalPosition>()> map_end = [&app, &mapping] {
    return normalized_to_physical(app, mapping.bounds, mapping.target.x, mapping.target.y);
  };
  const auto end = co_await on_main(app, std::move(map_end), "guide target channel closed");
  if (!end) co_return err(end.error());
  const PhysicalPosition from = start.value();
  const PhysicalPosition to = end.value();

  log::info(kGuideLogTarget, "guide fly-out target",
            {{"nx", target.x},
             {"ny", target.y},
             {"end_x", to.x},
             {"end_y", to.y},
             {"label", target.label.value_or("")},
             {"bounds", describe(mapping.bounds)}});
  emit_phase(app, target.label, "start");

  for (int step = -1; step <= kEasingSteps; ++step) {
    // The first move puts the guide on the anchor; the eased moves then run from step 0 (the anchor again) to the
    // last step, which lands on the target.
    PhysicalPosition at = from;
    if (step >= 0) {
      const double t = 1.0 - std::pow(1.0 - static_cast<double>(step) / kEasingSteps, 3);
      at = {eased(from.x, to.x, t), eased(from.y, to.y, t)};
    }
    std::function<Answer<bool>()> move = [&app, at]() -> Answer<bool> {
      if (auto moved = set_guide_position(app, at); !moved) return err(std::move(moved.error()));
      return true;
    };
    const auto moved = co_await on_main(app, std::move(move), "guide position channel closed");
    if (!moved) co_return err(moved.error());
    if (step >= 0) co_await runtime.sleep_for(kStepPause);
  }

  emit_phase(app, target.label, "arrived");
  co_await runtime.sleep_for(kArrivalHold);
  std::function<Answer<bool>()> hide = [&app]() -> Answer<bool> {
    if (auto hidden = hide_guide(app); !hidden) return err(std::move(hidden.error()));
    return true;
  };
  const auto hidden = co_await on_main(app, std::move(hide), "guide hide channel closed");
  if (!hidden) co_return err(hidden.error());
  emit_phase(app, std::nullopt, "end");
  co_return Result<void, std::string>{};
}

}  // namespace

Result<void, std::string> configure_guide(ipc::App& app) {
  if (!services::is_enabled(services::kBuddyWindowFlag)) return {};
  auto* windows = window_named(app, kGuideWindowLabel);
  if (windows == nullptr) {
    log::warn(kGuideLogTarget, fmt::format("guide window missing from {}", webapp::kWindowDeclarationsFile));
    return {};
  }
  if (auto sized = windows->set_logical_size(kGuideWindowLabel, {kGuideSize, kGuideSize}); !sized) return sized;
  return windows->hide(kGuideWindowLabel);
}

void fly_to_target(ipc::App& app, protocol::GuideTarget target) {
  if (!services::is_enabled(services::kBuddyWindowFlag)) return;
  auto environment = app.states.get<GuideEnvironment>();
  if (!environment) {
    log::debug(kGuideLogTarget, "guide target dropped: the guide is not set up");
    return;
  }
  environment->runtime.spawn([&app, environment, target = std::move(target)]() mutable -> net::Task<void> {
    auto flown = co_await fly(app, std::move(environment), std::move(target));
    if (!flown) log::warn(kGuideLogTarget, "guide animation failed", {{"error", flown.error()}});
  });
}

Result<PhysicalPosition, std::string> notch_anchor(ipc::App& app) {
  auto* windows = notch_window(app);
  if (windows == nullptr) return err(std::string("notch window missing"));
  auto position = windows->outer_position(kNotchWindowLabel);
  if (!position) return err(std::move(position.error()));
  auto size = windows->outer_size(kNotchWindowLabel);
  if (!size) return err(std::move(size.error()));
  const std::int64_t half = guide_half_physical(app);
  const std::int64_t x = std::int64_t{position->x} + size->width / 2 - half;
  const std::int64_t y = std::int64_t{position->y} + size->height - half;
  return PhysicalPosition{saturate(std::max<std::int64_t>(x, 0)), saturate(std::max<std::int64_t>(y, 0))};
}

Result<PhysicalPosition, std::string> normalized_to_physical(ipc::App& app, const std::optional<CaptureBounds>& bounds,
                                                             float x, float y) {
  const double nx = clamp_unit(x);
  const double ny = clamp_unit(y);
  const std::int32_t half = guide_half_physical(app);
  if (bounds) return place(*bounds, nx, ny, half);
  auto* windows = notch_window(app);
  if (windows == nullptr) return err(std::string("notch window missing"));
  auto monitor = guide_monitor(*windows);
  if (!monitor) return err(std::move(monitor.error()));
  if (!monitor.value()) return err(std::string("no monitor for guide target"));
  const auto& found = *monitor.value();
  const CaptureBounds area{found.position.x, found.position.y, std::max<std::uint32_t>(found.size.width, 1),
                           std::max<std::uint32_t>(found.size.height, 1)};
  return place(area, nx, ny, half);
}

std::int32_t guide_half_physical(ipc::App& app) {
  auto* windows = window_named(app, kGuideWindowLabel);
  if (windows == nullptr) return kFallbackHalf;
  const auto scale = windows->scale_factor(kGuideWindowLabel);
  if (!scale || !(scale.value() > 0)) return kFallbackHalf;
  return round_to_i32(scale.value() * kGuideSize * 0.5).value_or(kFallbackHalf);
}

void register_guide_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  commands.async(
      "voro_guide_calibrate",
      [](ipc::App& app, float x, float y) { fly_to_target(app, protocol::GuideTarget{x, y, "calibration"}); },
      ipc::app_handle(), ipc::arg<float>("x"), ipc::arg<float>("y"));
  // Each flight is started and not waited for; the pause follows every flight, the last one included, so the
  // answer comes 900 ms after the ninth start.
  commands.async(
      "voro_guide_calibrate_grid",
      [&runtime](ipc::App& app) -> net::Task<void> {
        for (const auto& [x, y] : kGridPoints) {
          fly_to_target(app, protocol::GuideTarget{x, y, fmt::format("grid {:.2f},{:.2f}", x, y)});
          co_await runtime.sleep_for(kGridPause);
        }
      },
      ipc::app_handle());
}

}  // namespace voro::notch
