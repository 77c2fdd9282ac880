#include "notch/assistant_state.h"

#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "context/commands.h"
#include "notch/main_thread.h"
#include "notch/notch_environment.h"
#include "protocol/json/record.h"

namespace voro::notch {
namespace {

using namespace std::chrono_literals;

// How long a caller off the main thread waits for one tray update.
constexpr auto kTrayUpdateLimit = 2s;
constexpr std::size_t kTitleBudget = 36;
constexpr std::size_t kReminderTitleBudget = 80;
constexpr std::string_view kSeparator = " · ";

constexpr std::array<std::string_view, 7> kMoods{"Standing by",   "Watching your back",
                                                 "Taking a breather", "Ears open",
                                                 "Agent running in the background", "Waiting on you",
                                                 "Hit a snag"};

// Characters (Unicode scalar values) of valid UTF-8: every byte that does not continue a sequence.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::int64_t now_ms(const ipc::App& app) {
  const auto wall = environment(app).clock.wall_now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(wall).count();
}

std::optional<TrayMeetingReminder> copy_meeting(NotchAppState& notch) {
  std::lock_guard lock(notch.meeting_mutex);
  return notch.tray_meeting;
}

void store_meeting(NotchAppState& notch, std::optional<TrayMeetingReminder> meeting) {
  std::lock_guard lock(notch.meeting_mutex);
  notch.tray_meeting = std::move(meeting);
}

VoroState stored_state(NotchAppState& notch) {
  std::lock_guard lock(notch.mutex);
  return notch.state;
}

// "%a %-I:%M %p" with English names whatever the locale.
std::string clock_time(const std::tm& local) {
  static constexpr std::array<std::string_view, 7> kWeekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  return fmt::format("{} {}:{:02} {}", kWeekdays[static_cast<std::size_t>(local.tm_wday % 7)], hour, local.tm_min,
                     local.tm_hour < 12 ? "AM" : "PM");
}

std::string countdown(std::int64_t start_ms, std::int64_t now, LocalTime local_time) {
  if (start_ms <= now) return "Now";
  // start > now, so the unsigned difference is exact over the whole signed range.
  const std::uint64_t diff = static_cast<std::uint64_t>(start_ms) - static_cast<std::uint64_t>(now);
  const std::uint64_t minutes = diff / 60'000 + (diff % 60'000 != 0 ? 1 : 0);
  if (minutes < 60) return fmt::format("{}m", minutes);
  if (minutes < 1440) {
    const auto hours = minutes / 60;
    const auto rest = minutes % 60;
    return rest != 0 ? fmt::format("{}h {}m", hours, rest) : fmt::format("{}h", hours);
  }
  // Floor division: a start before 1970 still names the second it falls in.
  const std::int64_t seconds = start_ms / 1000 - (start_ms % 1000 < 0 ? 1 : 0);
  const auto local = local_time(seconds);
  return local ? clock_time(*local) : "Next";
}

// Whether the reminder is still to be shown at `now`.
bool live(const std::optional<TrayMeetingReminder>& meeting, std::int64_t now) {
  return meeting && meeting->end_ms > meeting->start_ms && meeting->end_ms > now;
}

StateResult update_tray(platform::Tray& tray, VoroState state, const std::optional<TrayMeetingReminder>& meeting,
                        std::int64_t now) {
  if (auto icon = tray.set_icon(tray_icon_for_state()); !icon) return icon;
  if (auto title = tray.set_title(tray_title(meeting, now)); !title) return title;
  return tray.set_tooltip(tray_tooltip(state, meeting, now));
}

// The monogram: a "V" of two strokes, 2.4 px wide, with a one-pixel soft edge.
constexpr std::array<std::uint8_t, 22 * 22> kMonogramMask = [] {
  std::array<std::uint8_t, 22 * 22> mask{};
  constexpr double kTop = 4.0, kBottom = 18.0, kLeft = 4.0, kRight = 18.0, kMid = 11.0, kHalfWidth = 1.2;
  const auto distance = [](double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    const double squared = ex * ex + ey * ey;
    double root = squared > 1 ? squared : 1;  // Newton's square root: std::sqrt is not constexpr here
    for (int i = 0; i < 20; ++i) root = 0.5 * (root + squared / root);
    return squared == 0 ? 0.0 : root;
  };
  for (int y = 0; y < 22; ++y) {
    for (int x = 0; x < 22; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double left = distance(px, py, kLeft, kTop, kMid, kBottom);
      const double right = distance(px, py, kRight, kTop, kMid, kBottom);
      const double edge = (left < right ? left : right) - kHalfWidth;
      const double coverage = edge <= 0 ? 1.0 : (edge >= 1 ? 0.0 : 1.0 - edge);
      mask[static_cast<std::size_t>(y * 22 + x)] = static_cast<std::uint8_t>(coverage * 255 + 0.5);
    }
  }
  return mask;
}();

}  // namespace

const protocol::json::RecordDesc& describe(protocol::json::Tag<TrayMeetingReminder>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<TrayMeetingReminder>("TrayMeetingReminder", {
      json::required<&TrayMeetingReminder::title>("title"),
      json::required<&TrayMeetingReminder::start_ms>("startMs"),
      json::required<&TrayMeetingReminder::end_ms>("endMs"),
  });
  return desc;
}

StateResult set_voro_state(ipc::App& app, VoroState state) {
  if (const auto notch = app.states.get<NotchAppState>()) {
    std::lock_guard lock(notch->mutex);
    notch->state = state;
  }
  if (const auto context = app.states.get<context::ContextHandle>(); context && context->engine) {
    if (state == VoroState::Capturing) context->engine->resume();
    if (state == VoroState::Paused) context->engine->pause();
  }
  return apply_state(app, state);
}

VoroState current_state(const ipc::App& app) {
  const auto notch = app.states.get<NotchAppState>();
  return notch ? stored_state(*notch) : VoroState::Idle;
}

Result<VoroState, std::string> cycle_state_with(ipc::App& app, NotchAppState& notch) {
  VoroState next;
  {
    std::lock_guard lock(notch.mutex);
    next = static_cast<VoroState>((static_cast<std::size_t>(notch.state) + 1) % kVoroStates.size());
    notch.state = next;
  }
  if (auto applied = set_voro_state(app, next); !applied) return err(std::move(applied.error()));
  return next;
}

std::string_view agent_mood(VoroState state) { return kMoods[static_cast<std::size_t>(state)]; }

StateResult apply_state(ipc::App& app, VoroState state) {
  if (app.desktop.get()) {
    const auto notch = app.states.get<NotchAppState>();
    const auto meeting = notch ? copy_meeting(*notch) : std::nullopt;
    const std::int64_t now = now_ms(app);
    auto updated = call_on_main(app, environment(app).clock, kTrayUpdateLimit, [&app, state, meeting, now] {
      auto& tray = app.desktop->tray();
      return tray.exists(kTrayId) ? update_tray(tray, state, meeting, now) : StateResult{};
    });
    if (!updated) return err(std::string("tray update channel closed"));
    if (!*updated) return std::move(*updated);
  }
  return app.events->emit(kStateEvent, std::string(wire_name(state)));
}

std::string clean_meeting_title(std::string_view title, std::size_t budget) {
  const std::string valid = to_valid_utf8(title);
  std::vector<char32_t> characters;
  bool pending_space = false;
  for (std::size_t i = 0; i < valid.size();) {
    const auto decoded = decode_utf8_at(valid, i);
    if (!decoded) break;
    const auto [c, length] = *decoded;
    i += length;
    if (is_white_space(c)) {
      pending_space = !characters.empty();
      continue;
    }
    if (pending_space) characters.push_back(U' ');
    pending_space = false;
    characters.push_back(c);
  }
  if (characters.empty()) characters = {U'M', U'e', U'e', U't', U'i', U'n', U'g'};
  if (characters.size() > budget) {
    characters.resize(budget == 0 ? 0 : budget - 1);
    if (budget > 0) characters.push_back(U'…');
  }
  std::string out;
  for (const char32_t c : characters) append_utf8(out, c);
  return out;
}

std::optional<std::tm> system_local_time(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  if (static_cast<std::int64_t>(time) != seconds) return std::nullopt;
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return std::nullopt;
  return local;
}

std::optional<std::string> tray_title(const std::optional<TrayMeetingReminder>& meeting, std::int64_t now_ms,
                                      LocalTime local_time) {
  if (!live(meeting, now_ms)) return std::nullopt;
  const std::string count = countdown(meeting->start_ms, now_ms, local_time);
  const std::size_t used = scalar_count(count) + scalar_count(kSeparator);
  const std::size_t budget = used >= kTitleBudget ? 0 : kTitleBudget - used;
  return count + std::string(kSeparator) + clean_meeting_title(meeting->title, budget);
}

std::string tray_tooltip(VoroState state, const std::optional<TrayMeetingReminder>& meeting, std::int64_t now_ms) {
  if (!meeting || meeting->end_ms <= now_ms) return fmt::format("Voro — {}", label(state));
  return fmt::format("Voro — {}\nNext meeting: {}", label(state),
                     clean_meeting_title(meeting->title, kReminderTitleBudget));
}

StateResult set_tray_meeting_reminder(ipc::App& app, NotchAppState& notch,
                                      std::optional<TrayMeetingReminder> meeting) {
  const std::int64_t now = now_ms(app);
  if (meeting && meeting->start_ms < meeting->end_ms && now < meeting->end_ms) {
    meeting->title = clean_meeting_title(meeting->title, kReminderTitleBudget);
    store_meeting(notch, std::move(meeting));
  } else {
    store_meeting(notch, std::nullopt);
  }
  return apply_state(app, stored_state(notch));
}

StateResult clear_tray_meeting(ipc::App& app) {
  const auto notch = app.states.get<NotchAppState>();
  if (!notch) return {};
  store_meeting(*notch, std::nullopt);
  return apply_state(app, stored_state(*notch));
}

platform::TrayImage tray_icon_for_state() {
  platform::TrayImage image{22, 22, {}};
  image.rgba.reserve(kMonogramMask.size() * 4);
  for (const std::uint8_t alpha : kMonogramMask) image.rgba.insert(image.rgba.end(), {255, 255, 255, alpha});
  return image;
}

}  // namespace voro::notch
