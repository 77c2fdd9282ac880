#pragma once
// A notch on the fake desktop: the declared notch window on a 1920 x 1080 monitor, recorded events, a manual
// clock, a fake pointer, a gate the test opens and shuts, and watcher threads run inline.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "notch/notch_environment.h"
#include "notch/panel_state.h"
#include "platform/fake/fake_desktop_shell.h"
#include "platform/fake/fake_pointer.h"
#include "platform/fake/recording_event_emitter.h"
#include "ipc/app_handle.h"
#include "webapp/window_declarations.h"

namespace voro::notch {

// Reads whichever pointer the test points it at.
class RoutedPointer final : public platform::Pointer {
 public:
  explicit RoutedPointer(platform::Pointer& first) : target(&first) {}
  std::optional<platform::PointerLocation> location() override { return target->location(); }
  bool primary_button_down() override { return target->primary_button_down(); }
  bool wait_for_motion(const platform::PointerLocation& from, std::chrono::milliseconds timeout) override {
    return target->wait_for_motion(from, timeout);
  }
  void wake() override { target->wake(); }
  platform::Pointer* target;
};

class NotchTest : public ::testing::Test {
 public:
  NotchTest() {
    for (const auto& declaration : webapp::window_declarations()) {
      if (declaration.label == "notch") (void)desktop->fake_windows.create(declaration);
    }
    app.desktop = desktop;
    app.events = emitter;
    app.states.manage(std::make_shared<NotchEnvironment>(NotchEnvironment{
        clock, routed, [this](const ipc::App&) { return gate_open; },
        [this](std::string name, std::function<void()> body) -> Result<void, std::string> {
          threads.push_back(std::move(name));
          if (run_threads_inline) {
            body();
          } else {
            deferred_threads.push_back(std::move(body));
          }
          return {};
        },
        {}, {}, {}}));
    app.states.manage(state);
  }

  platform::fake::FakeDesktopWindows& windows() { return desktop->fake_windows; }
  // The notch window, which the fixture's app declares; a test that lost it fails here rather than reading null.
  const platform::fake::FakeWindow& notch() {
    const auto* window = windows().window("notch");
    if (window == nullptr) throw std::logic_error("the notch window is not declared");
    return *window;
  }
  // Events as "name payload", and the window calls, since the last take.
  std::vector<std::string> take_events() {
    std::vector<std::string> lines;
    const auto sent = emitter->sent();
    for (std::size_t i = events_seen_; i < sent.size(); ++i) lines.push_back(sent[i].event + " " + sent[i].payload);
    events_seen_ = sent.size();
    return lines;
  }
  std::vector<std::string> take_calls() {
    auto calls = std::move(windows().calls);
    windows().calls.clear();
    return calls;
  }

  ManualClock clock;
  platform::fake::FakePointer pointer;
  RoutedPointer routed{pointer};
  bool gate_open = true;
  std::vector<std::string> threads;
  // Threads run inside the call that starts them, unless a test wants to decide when each runs.
  bool run_threads_inline = true;
  std::vector<std::function<void()>> deferred_threads;
  std::shared_ptr<platform::fake::FakeDesktopShell> desktop = std::make_shared<platform::fake::FakeDesktopShell>();
  std::shared_ptr<platform::fake::RecordingEventEmitter> emitter =
      std::make_shared<platform::fake::RecordingEventEmitter>();
  std::shared_ptr<NotchPanelState> state = std::make_shared<NotchPanelState>();
  ipc::App app;

 private:
  std::size_t events_seen_ = 0;
};

}  // namespace voro::notch
