#include "platform/linux/x11_app_activity.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "calls/call_diagnostics.h"
#include "calls/wake_sources.h"
#include "platform/linux/linux_call_evidence.h"
#include "platform/linux/no_script_runner.h"
#include "platform/linux/x11_window_list.h"
#include "support/desktop_session.h"
#include "support/temp_dir.h"

// After the test framework and our headers: Xlib's macros (None, Bool) would break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace voro::platform::linux_adapter {
namespace {

using namespace std::chrono_literals;

// A process run from a copy of sleep named `name`, as another program on the desktop would be.
class NamedProcess {
 public:
  NamedProcess(const std::filesystem::path& folder, const std::string& name) {
    path_ = (folder / name).string();
    std::filesystem::copy_file("/bin/sleep", path_);
    char seconds[] = "60";
    char* argv[] = {path_.data(), seconds, nullptr};
    if (posix_spawn(&pid_, path_.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~NamedProcess() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  long pid() const { return pid_; }

 private:
  std::string path_;
  pid_t pid_ = 0;
};

class Notices {
 public:
  void add(const AppNotice& notice) {
    std::lock_guard lock(mutex_);
    seen_.push_back((notice.kind == AppNotice::Kind::Launched ? "launched " : "activated ") + notice.bundle_id);
  }
  // Waits (at most a minute) until `line` was reported.
  bool wait_for(const std::string& line) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < give_up) {
      {
        std::lock_guard lock(mutex_);
        if (std::find(seen_.begin(), seen_.end(), line) != seen_.end()) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

TEST(X11AppActivity, NewClientsAreThoseThePreviousListLacks) {
  EXPECT_EQ(new_client_windows({1, 2}, {2, 3, 1, 4}), (std::vector<XWindow>{3, 4}));
  EXPECT_TRUE(new_client_windows({1, 2}, {}).empty());
}

class X11AppActivityDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop.ready()) GTEST_SKIP() << "no virtual X server";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display != nullptr) XCloseDisplay(display);
  }
  Window window_of(long pid, std::string_view title) {
    const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XMapWindow(display, w);
    XSync(display, False);
    return w;
  }
  // What a window manager does: the root's list of clients, or its active window.
  void set_root(const char* property, std::vector<long> windows) {
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(windows.data()),
                    static_cast<int>(windows.size()));
    XSync(display, False);
  }

  testing::DesktopSession desktop;
  Display* display = nullptr;
};

TEST_F(X11AppActivityDesktop, ActivationsAndNewClientsAreReportedByProgram) {
  testing::TempDir folder;
  NamedProcess zoom(folder.path(), "zoom");
  NamedProcess editor(folder.path(), "gedit");
  ASSERT_NE(zoom.pid(), 0);
  ASSERT_NE(editor.pid(), 0);
  const Window meeting = window_of(zoom.pid(), "Réunion - Google Meet");
  const Window notes = window_of(editor.pid(), "notes.txt");

  Notices notices;
  X11AppActivityWatcher watcher;
  ASSERT_TRUE(watcher.start([&](const AppNotice& notice) { notices.add(notice); }));

  set_root("_NET_ACTIVE_WINDOW", {static_cast<long>(meeting)});
  EXPECT_TRUE(notices.wait_for("activated us.zoom.xos"));
  X11FrontmostTitle title;
  EXPECT_EQ(title(), "Réunion - Google Meet");

  set_root("_NET_ACTIVE_WINDOW", {static_cast<long>(notes)});
  EXPECT_TRUE(notices.wait_for("activated gedit"));
  EXPECT_EQ(title(), "notes.txt");

  set_root("_NET_CLIENT_LIST", {static_cast<long>(notes)});
  EXPECT_TRUE(notices.wait_for("launched gedit"));
  set_root("_NET_CLIENT_LIST", {static_cast<long>(notes), static_cast<long>(meeting)});
  EXPECT_TRUE(notices.wait_for("launched us.zoom.xos"));
  EXPECT_EQ(notices.seen(), (std::vector<std::string>{"activated us.zoom.xos", "activated gedit", "launched gedit",
                                                      "launched us.zoom.xos"}))
      << "a client already listed is not launched again";
}

// The real watcher, which records each notice after its handler has run, so a test knows when a notice was handled.
class RecordedAfterHandling final : public AppActivityWatcher {
 public:
  explicit RecordedAfterHandling(Notices& notices) : notices_(notices) {}
  Result<void, std::string> start(std::function<void(const AppNotice&)> on_notice) override {
    return watcher_.start([this, on_notice = std::move(on_notice)](const AppNotice& notice) {
      on_notice(notice);
      notices_.add(notice);
    });
  }

 private:
  Notices& notices_;
  X11AppActivityWatcher watcher_;
};

TEST_F(X11AppActivityDesktop, AMeetingInFrontOfAConferencingProgramWakesCallDetection) {
  testing::TempDir folder;
  NamedProcess editor(folder.path(), "gedit");
  NamedProcess zoom(folder.path(), "zoom");
  const Window in_editor = window_of(editor.pid(), "Réunion - Google Meet");
  const Window in_zoom = window_of(zoom.pid(), "Réunion - Google Meet");

  ManualClock clock;
  auto wake = std::make_shared<calls::DetectorWake>(clock);
  Notices notices;
  RecordedAfterHandling watcher(notices);
  calls::start_app_launch_observer(wake, watcher);
  X11FrontmostTitle title;
  LinuxCallEvidence evidence([&] { return title(); }, {});

  set_root("_NET_ACTIVE_WINDOW", {static_cast<long>(in_editor)});
  ASSERT_TRUE(notices.wait_for("activated gedit"));
  EXPECT_EQ(evidence.frontmost_window_title(), "Réunion - Google Meet");
  EXPECT_FALSE(wake->snapshot().hot_until) << "an editor is no conferencing program, whatever its title";

  set_root("_NET_ACTIVE_WINDOW", {static_cast<long>(in_zoom)});
  ASSERT_TRUE(notices.wait_for("activated us.zoom.xos"));
  EXPECT_EQ(evidence.frontmost_window_title(), "Réunion - Google Meet");
  EXPECT_EQ(wake->snapshot().hot_until, clock.now() + calls::kHotWindow);
}

TEST_F(X11AppActivityDesktop, CallDiagnosticsReadProgramsWindowTitlesAndKnowProgramsByTheirWholeNames) {
  testing::TempDir folder;
  NamedProcess zoom(folder.path(), "zoom");
  NamedProcess firefox(folder.path(), "firefox-esr");
  NamedProcess march(folder.path(), "March");  // neither "Arc" nor "Dia" (of --launch-immediately)
  const Window meeting = window_of(zoom.pid(), "Zoom Meeting");
  window_of(zoom.pid(), "Zoom Workplace");
  const Window meet = window_of(firefox.pid(), "Meet - abc-defg-hij - Google Meet");
  window_of(march.pid(), "Meet - abc-defg-hij - Google Meet");
  const Window browser = window_of(march.pid(), "Inbox - Google Meet");
  const std::string_view chrome_class("google-chrome\0Google-chrome", 27);  // another program's window
  XChangeProperty(display, browser, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(chrome_class.data()), static_cast<int>(chrome_class.size()));
  // A window manager's stacking list, bottom to top.
  set_root("_NET_CLIENT_LIST_STACKING", {static_cast<long>(meet), static_cast<long>(meeting), static_cast<long>(browser)});

  X11WindowList windows;
  LinuxCallEvidence evidence({}, [&] { return windows.window_list(); });
  EXPECT_EQ(evidence.window_titles("Zoom"), std::vector<std::string>{"Zoom Meeting"})
      << "only windows the window manager lists";
  EXPECT_EQ(evidence.window_titles("Firefox"), std::vector<std::string>{"Meet - abc-defg-hij - Google Meet"});
  EXPECT_EQ(evidence.window_titles("Google Chrome"), std::vector<std::string>{"Inbox - Google Meet"});
  EXPECT_TRUE(evidence.window_titles("Arc").empty());
  EXPECT_TRUE(evidence.process_name_matches("Firefox"));
  EXPECT_TRUE(evidence.process_name_matches("march"));
  for (const auto* part : {"Arc", "Dia", "fire", "60"}) EXPECT_FALSE(evidence.process_name_matches(part)) << part;

  calls::SharedCallState calls;
  calls::MicOwnerFlag owner;
  NoScriptRunner scripts;
  const auto record = calls::diagnose_call_detection(calls, owner, evidence, scripts);
  EXPECT_EQ(record.zoom_observed_window_titles, std::vector<std::string>{"Zoom Meeting"});
  EXPECT_EQ(record.zoom_window_scan, calls::MeetProbe{calls::MeetProbeOk{true}});
  EXPECT_EQ(record.meet_title_scan, calls::MeetProbe{calls::MeetProbeOk{true}});
  EXPECT_EQ(record.facetime_window_scan, calls::MeetProbe{calls::MeetProbeOk{false}});
  EXPECT_FALSE(record.chrome_running) << "a window's class is no running process";
}

TEST(X11AppActivity, WithoutADisplayNothingStarts) {
  const testing::ScopedEnv no_display("DISPLAY", std::nullopt);
  X11AppActivityWatcher watcher;
  const auto started = watcher.start([](const AppNotice&) {});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "cannot open display");
  X11FrontmostTitle title;
  EXPECT_EQ(title(), std::nullopt);
}

}  // namespace
}  // namespace voro::platform::linux_adapter
