// The notch on a private virtual X server (1280 x 800): the real window and pointer adapters, the hover watcher on
// real time, and the gate opened by the test. Positions and sizes are read back from the X server.

#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "ipc/dispatcher.h"
#include "notch/hotkeys.h"
#include "notch/hover.h"
#include "notch/notch_environment.h"
#include "notch/notch_startup.h"
#include "notch/panel.h"
#include "platform/linux/gdk_displays.h"
#include "platform/linux/gtk_desktop_shell.h"
#include "platform/linux/x11_pointer.h"
#include "notch/notch_commands.h"
#include "support/desktop_session.h"
#include "support/main_loop_wait.h"
#include "support/manual_spawner.h"
#include "platform/fake/fake_keychain.h"
#include "support/temp_dir.h"
#include "support/timed_events.h"
#include "support/test_jwt.h"
#include "webapp/generated_context.h"
#include "support/test_paths.h"

// Last: the X11 headers define macros (None, Bool) that clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace voro::notch {
namespace {

using namespace std::chrono_literals;
using testing::spin_until;
using voro::testing::TimedEvents;

struct Geometry {
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  bool operator==(const Geometry&) const = default;
};

// The hold-to-dictate timer starts when the test says so, so that whether a press was a hold or a tap follows
// the order of the test's steps, not how quickly a busy machine delivers keys and wakes a sleeping thread.
class HoldTimers {
 public:
  Result<void, std::string> start(std::string name, std::function<void()> body) {
    if (name != "voro-hotkey-hold") return start_named_thread(std::move(name), std::move(body));
    const std::scoped_lock lock(mutex_);
    waiting_.push_back(std::move(body));
    return {};
  }
  std::size_t waiting() {
    const std::scoped_lock lock(mutex_);
    return waiting_.size();
  }
  // Runs the oldest waiting timer to its end on a thread of its own, keeping the main loop going meanwhile.
  void run_next() {
    std::function<void()> body;
    {
      const std::scoped_lock lock(mutex_);
      body = std::move(waiting_.front());
      waiting_.erase(waiting_.begin());
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(start_named_thread("voro-hotkey-hold", [body = std::move(body), done] {
      body();
      done->store(true);
    }));
    ASSERT_TRUE(spin_until([&] { return done->load(); }));
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> waiting_;
};

// The real pointer, counting the hover watcher's waits for motion: a wait begun tells that the watcher rests.
class CountedWaits final : public platform::Pointer {
 public:
  explicit CountedWaits(platform::Pointer& real) : real_(real) {}
  std::optional<platform::PointerLocation> location() override { return real_.location(); }
  bool primary_button_down() override { return real_.primary_button_down(); }
  bool wait_for_motion(const platform::PointerLocation& from, std::chrono::milliseconds timeout) override {
    waits_.fetch_add(1);
    return real_.wait_for_motion(from, timeout);
  }
  void wake() override { real_.wake(); }
  int waits() const { return waits_.load(); }

 private:
  platform::Pointer& real_;
  std::atomic<int> waits_{0};
};

class NotchDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new voro::testing::DesktopSession();
    ASSERT_TRUE(session_->ready()) << "Xvfb or dbus-daemon did not start";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  static void TearDownTestSuite() { delete session_; }

  void SetUp() override {
    app.context = webapp::build_context();
    platform::linux_adapter::GtkShellOptions options{
        storage.path() / "data", storage.path() / "cache",
        [](std::string_view, const platform::OpenerFailed&) -> Result<void, std::string> { return {}; }};
    // The page's own calls reach the notch commands; the rest answer that they are not found.
    shell = std::make_shared<platform::linux_adapter::GtkDesktopShell>(
        app.context,
        [this](platform::IpcInvocation call, platform::IpcResolver resolve) {
          commands.dispatch(ipc::Invocation{std::move(call.command), std::move(call.args),
                                            ipc::CallingWindow{std::move(call.window_label)}, std::move(resolve)});
        },
        options);
    ASSERT_TRUE(shell->create_declared_windows());
    app.desktop = shell;
    app.events = events;
    app.states.manage(std::make_shared<NotchEnvironment>(NotchEnvironment{
        .clock = system_clock(),
        .pointer = counted_pointer,
        .allowed = [](const ipc::App&) { return true; },
        .start_thread = [this](std::string name, std::function<void()> body) {
          return hold_timers.start(std::move(name), std::move(body));
        },
    }));
    register_notch_commands(commands, runtime);
    ASSERT_TRUE(start_notch(app));
  }
  void TearDown() override {
    stop_notch(app);
    app.desktop.reset();
    shell.reset();
  }

  // The notch window's frame as the X server has it, once mapped.
  std::optional<Geometry> notch_geometry() {
    GtkWindow* window = shell->gtk_window("notch");
    if (!gtk_widget_get_mapped(GTK_WIDGET(window))) return std::nullopt;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(display, xid, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(display, xid, root, 0, 0, &x, &y, &child);
    return Geometry{x, y, width, height};
  }
  bool notch_at(Geometry wanted) {
    return spin_until([&] { return notch_geometry() == wanted; });
  }
  void move_pointer(int x, int y) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XTestFakeMotionEvent(display, 0, x, y, CurrentTime);
    XSync(display, False);
  }
  // As a script or the keyboard's pointer keys place it: the server moves it without any raw motion.
  void place_pointer(int x, int y) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
  }
  // Until the hover watcher has begun a wait for motion after this call: it rests.
  bool until_resting() {
    const int waits = counted_pointer.waits();
    return voro::testing::poll_until([&] { return counted_pointer.waits() > waits; });
  }
  // Presses (or releases) the keys in order, as a keyboard would.
  void keys(std::initializer_list<const char*> names, bool down) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    for (const char* name : names) {
      XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(name)), down ? True : False, CurrentTime);
    }
    XSync(display, False);
    // The server has sent whatever the keys caused before it answered: handle all of it now.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  // Keeps the main loop running for `span`, whatever happens meanwhile.
  static void hold_for(std::chrono::milliseconds span) { spin_until([] { return false; }, span); }
  std::string call(std::string name, nlohmann::json args) {
    std::optional<std::string> answer;
    commands.dispatch(ipc::Invocation{std::move(name), std::move(args), ipc::CallingWindow{"notch"},
                                      [&](ipc::Answer reply) {
                                        answer = reply ? platform::web_json_text(*reply)
                                                       : "error: " + platform::web_json_text(reply.error());
                                      }});
    return answer.value_or("unanswered");
  }

  static inline voro::testing::DesktopSession* session_ = nullptr;
  voro::testing::TempDir storage;
  ipc::App app;
  std::shared_ptr<platform::linux_adapter::GtkDesktopShell> shell;
  std::shared_ptr<TimedEvents> events = std::make_shared<TimedEvents>();
  HoldTimers hold_timers;
  // The pointer as the program builds it: at the scale the toolkit gives the desktop.
  platform::linux_adapter::GdkDisplays displays;
  platform::linux_adapter::X11Pointer pointer{[this] { return displays.scale_factor(); }};
  CountedWaits counted_pointer{pointer};
  net::Runtime runtime{{.io_threads = 1, .blocking_threads = 1}};
  voro::testing::ManualSpawner spawner;
  ipc::Dispatcher commands{app, spawner};
};

TEST_F(NotchDesktop, HomeHoverAndTheLargeTierOnTheRealWindow) {
  ASSERT_TRUE(show_notch_home(app));
  ASSERT_TRUE(notch_at({540, 0, 200, 34})) << "the pill sits at the top centre of the 1280-pixel screen";

  // A screenshot for whoever looks at the build.
  WebKitWebView* view = shell->web_view("notch");
  ASSERT_TRUE(spin_until([&] { return voro::testing::page_loaded(view); }));
  EXPECT_TRUE(voro::testing::save_snapshot(view, (voro::testing::test_path(VORO_TEST_OUTPUT_DIR) / "desktop-notch.png").string()));

  // The hover thread reads the pointer on its own X connection; the main loop only answers its geometry questions.
  const auto entered_from = std::chrono::steady_clock::now();
  move_pointer(640, 17);
  ASSERT_TRUE(voro::testing::poll_until([&] { return events->seen("voro://notch-hover true", entered_from).has_value(); }));
  const auto left_from = std::chrono::steady_clock::now();
  move_pointer(640, 500);
  ASSERT_TRUE(voro::testing::poll_until([&] { return events->seen("voro://notch-hover false", left_from).has_value(); }));
  EXPECT_GE(*events->seen("voro://notch-hover false", left_from) - left_from, 280ms);

  const auto sized_from = std::chrono::steady_clock::now();
  EXPECT_EQ(call("notch_set_tier", {{"tier", "large"}}), "null");
  ASSERT_TRUE(notch_at({280, 0, 720, 580}));
  const auto tier = events->seen("voro://notch-tier \"large\"", sized_from);
  const auto panel = events->seen("voro://notch-panel true", sized_from);
  ASSERT_TRUE(tier && panel);
  EXPECT_LE(*tier, *panel);

  const auto refused = call("notch_resize", {{"tier", "medium"}, {"height", 10}});
  EXPECT_TRUE(refused.starts_with("error: \"invalid args `tier` for command `notch_resize`: invalid type: string"))
      << refused;
  EXPECT_EQ(notch_geometry(), (Geometry{280, 0, 720, 580})) << "refused before the handler ran";
}

// The watcher resting with the pointer away hears a pointer placed onto the notch, and resting over it hears the
// pointer placed away. The notch stays hidden, its page unloaded, so that nothing but the watcher reports a hover:
// a plain window of the pill's size and place stands in for it.
TEST_F(NotchDesktop, APointerPlacedOntoTheNotchAtRestIsAHover) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window pill = XCreateWindow(display, DefaultRootWindow(display), 540, 0, 200, 34, 0, CopyFromParent,
                                    InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
  XMapWindow(display, pill);
  move_pointer(640, 500);
  ASSERT_TRUE(until_resting());

  const auto entered_from = std::chrono::steady_clock::now();
  place_pointer(640, 17);
  ASSERT_TRUE(voro::testing::poll_until([&] { return events->seen("voro://notch-hover true", entered_from).has_value(); }));
  ASSERT_TRUE(until_resting());
  const auto left_from = std::chrono::steady_clock::now();
  place_pointer(640, 500);
  EXPECT_TRUE(voro::testing::poll_until([&] { return events->seen("voro://notch-hover false", left_from).has_value(); }));
  XDestroyWindow(display, pill);
  XSync(display, False);
}

// The same screen at a scale of 2, as GDK_SCALE=2 gives it: 640 x 400 logical points on 1280 x 800 pixels. The
// hover's zone is worked out in points, so the pointer must be read in points too.
class NotchDesktopAtScale2 : public NotchDesktop {
 protected:
  void SetUp() override {
    gdk_x11_display_set_window_scale(gdk_display_get_default(), 2);
    NotchDesktop::SetUp();
  }
  void TearDown() override {
    NotchDesktop::TearDown();
    gdk_x11_display_set_window_scale(gdk_display_get_default(), 1);
  }
};

TEST_F(NotchDesktopAtScale2, ThePointerAndTheNotchMeetInLogicalPoints) {
  ASSERT_EQ(displays.scale_factor(), 2.0);
  ASSERT_TRUE(show_notch_home(app));
  // The pill's 200 x 34 points at the top centre of 640 points: 400 x 68 pixels from pixel 440.
  ASSERT_TRUE(notch_at({440, 0, 400, 68}));
  move_pointer(640, 600);
  ASSERT_TRUE(until_resting());

  // Over the pill's right end (point 400 of 220..420), which is past it in pixels: a hover.
  const auto entered_from = std::chrono::steady_clock::now();
  move_pointer(800, 40);
  ASSERT_TRUE(voro::testing::poll_until([&] { return events->seen("voro://notch-hover true", entered_from).has_value(); }));
  // Left of the pill (point 150), which is inside it in pixels: the pointer has left.
  const auto left_from = std::chrono::steady_clock::now();
  move_pointer(300, 40);
  ASSERT_TRUE(voro::testing::poll_until([&] { return events->seen("voro://notch-hover false", left_from).has_value(); }));

  // Over the open workspace, the cursor the page places its buttons by is in points as well.
  ASSERT_TRUE(open_workspace_panel(app));
  const auto streamed_from = std::chrono::steady_clock::now();
  move_pointer(1000, 300);
  EXPECT_TRUE(voro::testing::poll_until(
      [&] { return events->seen("voro://notch-cursor [500.0,150.0]", streamed_from).has_value(); }));
}

constexpr auto kPasteStart = R"(voro://dictation-start {"purpose":"paste"})";
constexpr auto kStop = "voro://dictation-stop null";

TEST_F(NotchDesktop, ShortcutsPauseTheAssistantAndHoldToDictate) {
  client::install_keychain(std::make_shared<platform::fake::FakeKeychain>());
  client::remember_session_token(voro::testing::make_test_jwt(
      voro::testing::account_claims(std::chrono::system_clock::now() + std::chrono::hours(1))));
  register_notch_hotkeys(app);
  ASSERT_TRUE(hotkeys_registered(app));

  const auto paused_from = std::chrono::steady_clock::now();
  keys({"Super_L", "Shift_L", "s"}, true);
  keys({"s", "Shift_L", "Super_L"}, false);
  ASSERT_TRUE(voro::testing::poll_until([&] { return events->seen(R"(voro://state "paused")", paused_from).has_value(); }));

  // A press still held when its timer ends is a hold: dictation starts, and the release stops it.
  const auto held_from = std::chrono::steady_clock::now();
  keys({"Super_L", "grave"}, true);
  ASSERT_TRUE(spin_until([&] { return hold_timers.waiting() == 1; }));
  hold_timers.run_next();
  ASSERT_TRUE(voro::testing::poll_until([&] { return events->seen(kPasteStart, held_from).has_value(); }));
  keys({"grave", "Super_L"}, false);
  ASSERT_TRUE(voro::testing::poll_until([&] { return events->seen(kStop, held_from).has_value(); }));
  EXPECT_LE(*events->seen(kPasteStart, held_from), *events->seen(kStop, held_from));

  // A press released before its timer ends is a tap: nothing starts.
  const auto tapped_from = std::chrono::steady_clock::now();
  keys({"Super_L", "grave"}, true);
  ASSERT_TRUE(spin_until([&] { return hold_timers.waiting() == 1; }));
  keys({"grave", "Super_L"}, false);
  hold_timers.run_next();
  keys({}, false);  // whatever the timer queued for the main loop has run
  EXPECT_EQ(events->count(kPasteStart, tapped_from), 0U);
  EXPECT_EQ(events->count(kStop, tapped_from), 0U);

  // A long hold, through the keyboard's repeats, is one start and one stop.
  const auto long_from = std::chrono::steady_clock::now();
  keys({"Super_L", "grave"}, true);
  ASSERT_TRUE(spin_until([&] { return hold_timers.waiting() == 1; }));
  hold_timers.run_next();
  ASSERT_TRUE(voro::testing::poll_until([&] { return events->seen(kPasteStart, long_from).has_value(); }));
  hold_for(1s);
  keys({"grave", "Super_L"}, false);
  ASSERT_TRUE(voro::testing::poll_until([&] { return events->seen(kStop, long_from).has_value(); }));
  keys({}, false);
  EXPECT_EQ(hold_timers.waiting(), 0U);
  EXPECT_EQ(events->count(kPasteStart, long_from), 1U);
  EXPECT_EQ(events->count(kStop, long_from), 1U);

  unregister_notch_hotkeys(app);
  client::forget_session_token();
}

}  // namespace
}  // namespace voro::notch
