#include "calls/detector_wake.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "calls/wake_sources.h"
#include "platform/fake/fake_app_activity.h"
#include "platform/fake/fake_input_activity.h"

namespace voro::calls {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(DetectorWakeTest, HotWindowsSpeedUpTheCadenceForTwelveSeconds) {
  ManualClock clock;
  DetectorWake wake(clock);
  EXPECT_EQ(wake.poll_interval(), milliseconds(500));
  wake.wake_hot("test");
  EXPECT_EQ(wake.poll_interval(), milliseconds(200));
  clock.advance(seconds(11));
  EXPECT_EQ(wake.poll_interval(), milliseconds(200));
  clock.advance(seconds(1));
  EXPECT_EQ(wake.poll_interval(), milliseconds(500));
  EXPECT_EQ(wake.snapshot().hot_until, std::nullopt);
}

TEST(DetectorWakeTest, PendingWakesSkipOneWaitOnly) {
  ManualClock clock;
  DetectorWake wake(clock);
  wake.wake_hot("one");
  wake.wake_hot("two");
  wake.wait_for_next_poll();  // returns at once
  EXPECT_FALSE(wake.snapshot().wake_pending);
}

TEST(DetectorWakeTest, AStopEndsTheWaitInProgressAndEveryLaterOne) {
  ManualClock clock;
  DetectorWake wake(clock);
  wake.arm_until(clock.now() + seconds(60));
  EXPECT_TRUE(wake.wait_for_next_poll()) << "a pending wake";
  // The waiter would otherwise sleep its whole interval of real time; the stop must end it.
  std::promise<bool> waited;
  std::thread waiter([&] { waited.set_value(wake.wait_for_next_poll()); });
  wake.stop();
  EXPECT_FALSE(waited.get_future().get());
  waiter.join();
  wake.wake_hot("after the stop");
  EXPECT_FALSE(wake.wait_for_next_poll());
}

TEST(DetectorWakeTest, CalendarWindowsOnlyGrow) {
  ManualClock clock;
  DetectorWake wake(clock);
  wake.arm_until(clock.now() + seconds(60));
  wake.wait_for_next_poll();
  wake.arm_until(clock.now() + seconds(30));
  EXPECT_EQ(wake.snapshot().armed_until, clock.now() + seconds(60));
  EXPECT_FALSE(wake.snapshot().wake_pending);
  EXPECT_EQ(wake.poll_interval(), milliseconds(200));
  clock.advance(seconds(60));
  EXPECT_EQ(wake.poll_interval(), milliseconds(500));
}

TEST(WakeSourcesTest, MicrophoneChangesAndConferencingAppsWakeTheDetector) {
  ManualClock clock;
  auto wake = std::make_shared<DetectorWake>(clock);
  platform::fake::FakeInputActivityMonitor monitor;
  platform::fake::FakeInputActivityMonitor second;
  start_input_listener(wake, monitor);
  start_input_listener(wake, second);
  EXPECT_EQ(monitor.starts, 1);
  EXPECT_EQ(second.starts, 0);

  monitor.notify(platform::InputActivity::DefaultDeviceChanged);
  EXPECT_TRUE(wake->snapshot().wake_pending);
  wake->wait_for_next_poll();

  wake_for_application(*wake, "com.google.chrome", kAppActivatedReason);
  EXPECT_FALSE(wake->snapshot().wake_pending);
  wake_for_application(*wake, "org.example.ZoomLauncher", kAppLaunchedReason);
  EXPECT_TRUE(wake->snapshot().wake_pending);
}

TEST(DetectorWakeTest, TheApplicationObserverWakesOnlyForConferencingPrograms) {
  ManualClock clock;
  auto wake = std::make_shared<DetectorWake>(clock);
  platform::fake::FakeAppActivityWatcher watcher;
  start_app_launch_observer(wake, watcher);
  using Kind = platform::AppNotice::Kind;
  watcher.report(Kind::Activated, "org.gnome.gedit");
  watcher.report(Kind::Launched, "org.gnome.gedit");
  EXPECT_FALSE(wake->snapshot().wake_pending) << "an editor";
  for (const auto kind : {Kind::Launched, Kind::Activated}) {
    watcher.report(kind, "us.zoom.xos");
    EXPECT_TRUE(wake->snapshot().wake_pending);
    wake->wait_for_next_poll();
  }
  // A desktop that cannot be watched is only logged; detection keeps its own cadence.
  platform::fake::FakeAppActivityWatcher unwatchable;
  unwatchable.failure = "cannot open display";
  start_app_launch_observer(wake, unwatchable);
  unwatchable.report(Kind::Launched, "us.zoom.xos");
  EXPECT_FALSE(wake->snapshot().wake_pending);
}

}  // namespace
}  // namespace voro::calls
