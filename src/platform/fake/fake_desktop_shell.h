#pragma once
// A desktop shell held in memory, for tests of everything that shows windows, pushes events, updates the tray or
// registers shortcuts. Windows keep what they were told; events, opened URLs and main-thread tasks are recorded.

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/desktop_shell.h"
#include "platform/fake/recording_event_emitter.h"

namespace voro::platform::fake {

struct FakeWindow {
  webapp::WindowDeclaration declaration;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  bool dragging = false;
  PhysicalPosition position;
  PhysicalSize size;
  std::optional<webapp::LogicalSize> min_size{};
  bool resizable = true;
  bool shadow = true;
  std::optional<WindowLevel> level{};
  bool pointer_motion = false;
  bool page_loaded = false;  // shown or preloaded since it was built or unloaded
  std::function<void()> close_requested{};
  std::function<void()> hidden{};
};

class FakeDesktopWindows final : public DesktopWindows {
 public:
  double scale = 1.0;
  std::optional<MonitorInfo> monitor = MonitorInfo{"fake", {0, 0}, {1920, 1080}, 1.0};
  std::optional<MonitorInfo> primary = MonitorInfo{"fake", {0, 0}, {1920, 1080}, 1.0};
  std::optional<TopBarAreas> top_bar;
  // Operations named here ("set_size", "show", ...) fail with the text given.
  std::map<std::string, std::string, std::less<>> failures;
  // Every operation that changes a window, in order: "show notch", "set_size notch 720x580", ...
  std::vector<std::string> calls;
  // Runs after each recorded operation, with its entry in `calls`: lets a test change the world right after a
  // window effect.
  std::function<void(const std::string&)> after_call;

  const FakeWindow* window(std::string_view label) const {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : &found->second;
  }

  bool exists(std::string_view label) const override { return windows_.contains(label); }
  Result<void, std::string> create(const webapp::WindowDeclaration& declaration) override {
    if (exists(declaration.label)) return {};
    const FakeWindow window{.declaration = declaration,
                            .visible = declaration.visible,
                            .position = {},
                            .size = {declaration.inner_size.width, declaration.inner_size.height}};
    windows_.emplace(std::string(declaration.label), window);
    return {};
  }
  Result<void, std::string> center(std::string_view label) override {
    return change("center", label, "", [this](FakeWindow& w) {
      if (!monitor) return;
      w.position = {monitor->position.x + (static_cast<std::int32_t>(monitor->size.width) -
                                           static_cast<std::int32_t>(w.size.width)) / 2,
                    monitor->position.y + (static_cast<std::int32_t>(monitor->size.height) -
                                           static_cast<std::int32_t>(w.size.height)) / 2};
    });
  }
  Result<void, std::string> preload(std::string_view label) override {
    return change("preload", label, "", [](FakeWindow& w) { w.page_loaded = true; });
  }
  Result<void, std::string> unload(std::string_view label) override {
    if (const auto* shown = window(label); shown && shown->visible) return err(std::string("the window shows"));
    return change("unload", label, "", [](FakeWindow& w) { w.page_loaded = false; });
  }
  Result<void, std::string> show(std::string_view label) override {
    return change("show", label, "", [](FakeWindow& w) {
      w.visible = true;
      w.page_loaded = true;
      w.minimized = false;
    });
  }
  Result<void, std::string> hide(std::string_view label) override {
    std::function<void()> hidden;
    auto done = change("hide", label, "", [&hidden](FakeWindow& w) {
      w.visible = false;
      hidden = w.hidden;
    });
    if (done && hidden) hidden();
    return done;
  }
  Result<void, std::string> close(std::string_view label) override {
    if (auto closed = change("close", label, "", [](FakeWindow&) {}); !closed) return closed;
    windows_.erase(windows_.find(label));
    return {};
  }
  Result<void, std::string> minimize(std::string_view label) override {
    return change("minimize", label, "", [](FakeWindow& w) { w.minimized = true; });
  }
  Result<void, std::string> unminimize(std::string_view label) override {
    return change("unminimize", label, "", [](FakeWindow& w) { w.minimized = false; });
  }
  Result<void, std::string> on_close_requested(std::string_view label, std::function<void()> handler) override {
    return change("on_close_requested", label, "", [&](FakeWindow& w) { w.close_requested = std::move(handler); });
  }
  Result<void, std::string> on_hidden(std::string_view label, std::function<void()> handler) override {
    return change("on_hidden", label, "", [&](FakeWindow& w) { w.hidden = std::move(handler); });
  }
  // What the desktop does when the user closes the window: the handler runs, or the window is destroyed.
  void request_close(std::string_view label) {
    const auto found = windows_.find(label);
    if (found == windows_.end()) return;
    if (!found->second.close_requested) {
      windows_.erase(found);
      return;
    }
    const std::function<void()> handler = found->second.close_requested;
    handler();
  }
  Result<void, std::string> focus(std::string_view label) override {
    if (failures.contains("focus")) return err(failures.find("focus")->second);
    for (auto& [name, w] : windows_) w.focused = false;
    return change("focus", label, "", [](FakeWindow& w) { w.focused = true; });
  }
  Result<void, std::string> start_dragging(std::string_view label) override {
    return change("start_dragging", label, "", [](FakeWindow& w) { w.dragging = true; });
  }
  Result<bool, std::string> is_visible(std::string_view label) const override {
    return read(label, [](const FakeWindow& w) { return w.visible; });
  }
  Result<PhysicalPosition, std::string> outer_position(std::string_view label) const override {
    if (const auto failure = failures.find("outer_position"); failure != failures.end()) return err(failure->second);
    return read(label, [](const FakeWindow& w) { return w.position; });
  }
  Result<PhysicalPosition, std::string> inner_position(std::string_view label) const override {
    return outer_position(label);
  }
  Result<PhysicalSize, std::string> outer_size(std::string_view label) const override {
    return read(label, [](const FakeWindow& w) { return w.size; });
  }
  Result<PhysicalSize, std::string> inner_size(std::string_view label) const override { return outer_size(label); }
  Result<double, std::string> scale_factor(std::string_view label) const override {
    return read(label, [this](const FakeWindow&) { return scale; });
  }
  Result<std::optional<MonitorInfo>, std::string> current_monitor(std::string_view label) const override {
    return read(label, [this](const FakeWindow&) { return monitor; });
  }
  Result<void, std::string> set_position(std::string_view label, PhysicalPosition position) override {
    return change("set_position", label, fmt::format("{},{}", position.x, position.y),
                  [&](FakeWindow& w) { w.position = position; });
  }
  Result<void, std::string> set_size(std::string_view label, PhysicalSize size) override {
    return change("set_size", label, fmt::format("{}x{}", size.width, size.height),
                  [&](FakeWindow& w) { w.size = size; });
  }
  Result<void, std::string> set_logical_size(std::string_view label, webapp::LogicalSize size) override {
    const PhysicalSize physical{static_cast<std::uint32_t>(size.width * scale),
                                static_cast<std::uint32_t>(size.height * scale)};
    return change("set_logical_size", label, fmt::format("{}x{}", size.width, size.height),
                  [&](FakeWindow& w) { w.size = physical; });
  }
  Result<void, std::string> set_min_size(std::string_view label, std::optional<webapp::LogicalSize> size) override {
    return change("set_min_size", label, size ? fmt::format("{}x{}", size->width, size->height) : "none",
                  [&](FakeWindow& w) { w.min_size = size; });
  }
  Result<void, std::string> set_resizable(std::string_view label, bool resizable) override {
    return change("set_resizable", label, resizable ? "on" : "off", [&](FakeWindow& w) { w.resizable = resizable; });
  }
  Result<void, std::string> set_shadow(std::string_view label, bool shadow) override {
    return change("set_shadow", label, shadow ? "on" : "off", [&](FakeWindow& w) { w.shadow = shadow; });
  }
  Result<void, std::string> set_level(std::string_view label, WindowLevel level) override {
    return change("set_level", label, level == WindowLevel::Floating ? "floating" : "above_menu_bar",
                  [&](FakeWindow& w) { w.level = level; });
  }
  Result<void, std::string> enable_pointer_motion(std::string_view label) override {
    return change("enable_pointer_motion", label, "", [](FakeWindow& w) { w.pointer_motion = true; });
  }
  Result<std::optional<MonitorInfo>, std::string> primary_monitor() const override {
    if (const auto failure = failures.find("primary_monitor"); failure != failures.end()) return err(failure->second);
    return primary;
  }
  std::optional<TopBarAreas> top_bar_areas(std::string_view label) const override {
    return exists(label) ? top_bar : std::nullopt;
  }

 private:
  static std::string missing(std::string_view label) { return "window not found: " + std::string(label); }
  template <class F>
  Result<void, std::string> change(std::string_view operation, std::string_view label, std::string_view detail, F f) {
    if (const auto failure = failures.find(operation); failure != failures.end()) return err(failure->second);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return err(missing(label));
    f(found->second);
    calls.push_back(detail.empty() ? fmt::format("{} {}", operation, label)
                                   : fmt::format("{} {} {}", operation, label, detail));
    if (after_call) after_call(calls.back());
    return {};
  }
  template <class F>
  auto read(std::string_view label, F f) const -> Result<decltype(f(std::declval<const FakeWindow&>())), std::string> {
    const auto found = windows_.find(label);
    if (found == windows_.end()) return err(missing(label));
    return f(found->second);
  }

  std::map<std::string, FakeWindow, std::less<>> windows_;
};

class FakeTray final : public Tray {
 public:
  std::optional<TraySpec> declared;
  std::optional<std::string> title;
  std::string tooltip;
  int icon_updates = 0;
  // When set, every update (icon, title, tooltip) fails with this text.
  std::optional<std::string> failure;

  Result<void, std::string> build(TraySpec built) override {
    tooltip = built.tooltip;
    declared = std::move(built);
    return {};
  }
  bool exists(std::string_view id) const override { return declared && declared->id == id; }
  bool shown() const override { return declared && host_present; }
  // Whether the desktop has a place for tray icons.
  bool host_present = true;
  Result<void, std::string> set_icon(const TrayImage& icon) override {
    if (failure) return err(*failure);
    if (declared) declared->icon = icon;
    ++icon_updates;
    return {};
  }
  Result<void, std::string> set_title(std::optional<std::string> next) override {
    if (failure) return err(*failure);
    title = std::move(next);
    return {};
  }
  Result<void, std::string> set_tooltip(std::string next) override {
    if (failure) return err(*failure);
    tooltip = std::move(next);
    return {};
  }
  // What the desktop reports when the user picks a menu entry or clicks the icon.
  void pick(std::string_view entry_id) const { declared->on_menu(entry_id); }
  void left_click() const { declared->on_left_click(); }
  void report_shown(bool now_shown) const { declared->on_shown_changed(now_shown); }
};

class FakeShortcuts final : public GlobalShortcuts {
 public:
  // Combinations the desktop refuses to grab (another program holds them).
  std::vector<Shortcut> refused;

  Result<void, std::string> register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) override {
    if (std::find(refused.begin(), refused.end(), shortcut) != refused.end()) {
      return err(std::string("combination grabbed by another program"));
    }
    if (is_registered(shortcut)) return err(std::string("shortcut already registered"));
    registered_.emplace_back(shortcut, std::move(handler));
    return {};
  }
  void unregister(const Shortcut& shortcut) override {
    std::erase_if(registered_, [&](const auto& entry) { return entry.first == shortcut; });
  }
  bool is_registered(const Shortcut& shortcut) const override {
    return std::any_of(registered_.begin(), registered_.end(), [&](const auto& e) { return e.first == shortcut; });
  }
  // What the desktop reports when the user presses or releases a registered combination.
  void send(const Shortcut& shortcut, ShortcutState state) const {
    for (const auto& [registered, handler] : registered_) {
      if (registered == shortcut) handler(state);
    }
  }

 private:
  std::vector<std::pair<Shortcut, ShortcutHandler>> registered_;
};

class FakeDesktopShell final : public DesktopShell {
 public:
  FakeDesktopWindows fake_windows;
  FakeTray fake_tray;
  FakeShortcuts fake_shortcuts;
  RecordingEventEmitter events;

  DesktopWindows& windows() override { return fake_windows; }
  Tray& tray() override { return fake_tray; }
  GlobalShortcuts& shortcuts() override { return fake_shortcuts; }

  Result<void, std::string> emit(std::string_view event, const WebJson& payload) override {
    return events.emit(event, payload);
  }
  Result<void, std::string> emit_to(std::string_view window_label, std::string_view event,
                                    const WebJson& payload) override {
    return events.emit_to(window_label, event, payload);
  }
  void run_on_main(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      main_tasks_.push_back(std::move(task));
    }
    queued_.notify_all();
  }
  bool is_main_thread() const override {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == main_thread_;
  }
  // The thread that runs the main-thread tasks; the one that built the shell until told otherwise.
  void adopt_main_thread() {
    std::lock_guard lock(mutex_);
    main_thread_ = std::this_thread::get_id();
  }
  void quit() override {
    std::lock_guard lock(mutex_);
    quit_requested_ = true;
  }
  bool quit_requested() const {
    std::lock_guard lock(mutex_);
    return quit_requested_;
  }
  using DesktopShell::open_url;
  Result<void, std::string> open_url(std::string_view url, OpenerFailed failed) override {
    if (refuses_urls) return err(*refuses_urls);
    {
      std::lock_guard lock(mutex_);
      opened_urls_.emplace_back(url);
    }
    if (browser_fails) {
      if (failed) failed(*browser_fails);
    } else if (browse) {
      browse(std::string(url));
    }
    return {};
  }
  // Set: the browser launches but then fails with this text instead of browsing.
  std::optional<std::string> browser_fails;
  // Set: there is no desktop to open a link in, and opening one answers this error.
  std::optional<std::string> refuses_urls;
  // What the user's browser does with an opened URL, for flows that come back through a loopback listener.
  std::function<void(const std::string&)> browse;

  std::size_t queued_main_tasks() const {
    std::lock_guard lock(mutex_);
    return main_tasks_.size();
  }
  // Runs the tasks queued for the main thread, in order, including those they queue.
  void run_main_tasks() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (main_tasks_.empty()) return;
        task = std::move(main_tasks_.front());
        main_tasks_.erase(main_tasks_.begin());
      }
      task();
    }
  }
  // The main loop of a program built on the fake: runs tasks as they are queued until one of them sets `done`.
  void run_main_loop(const bool& done) {
    while (!done) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        queued_.wait(lock, [this] { return !main_tasks_.empty(); });
        task = std::move(main_tasks_.front());
        main_tasks_.erase(main_tasks_.begin());
      }
      task();
    }
  }
  std::vector<std::string> opened_urls() const {
    std::lock_guard lock(mutex_);
    return opened_urls_;
  }

 private:
  bool quit_requested_ = false;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::vector<std::function<void()>> main_tasks_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::vector<std::string> opened_urls_;
};

}  // namespace voro::platform::fake
