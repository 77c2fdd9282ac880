// The real desktop shell on a private virtual X server: windows, pages served from the embedded bundle, the
// bridge, events, navigation and storage.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/desktop/page_recovery.h"
#include "platform/linux/gtk_desktop_shell.h"
#include "platform/linux/gtk_file_dialog.h"
#include "support/desktop_session.h"
#include "support/main_loop_wait.h"
#include "support/temp_dir.h"
#include "webapp/generated_context.h"
#include "support/test_paths.h"

// Last: the X11 headers define macros (None, Bool) that clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace voro::platform::linux_adapter {
namespace {

using testing::page_loaded;
using testing::poll_until;
using testing::spin_until;
using nlohmann::json;
using namespace std::chrono_literals;

// Runs `body` as an async function in the page and answers its result as JSON, or the exception as
// {"exception": message}.
json run_in_page(WebKitWebView* view, const std::string& body) {
  struct Outcome {
    bool done = false;
    json value;
  } outcome;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          out->value = json{{"exception", error ? error->message : "unknown"}};
          g_clear_error(&error);
        } else {
          char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          out->value = text ? json::parse(text) : json();
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &outcome);
  spin_until([&] { return outcome.done; });
  return outcome.value;
}

std::vector<std::string> net_wm_state(GtkWindow* window) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long rest = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                     &format, &count, &rest, &data);
  std::vector<std::string> names;
  const auto* atoms = reinterpret_cast<const Atom*>(data);
  for (unsigned long i = 0; i < count; ++i) {
    char* name = XGetAtomName(display, atoms[i]);
    names.emplace_back(name);
    XFree(name);
  }
  if (data) XFree(data);
  return names;
}

class GtkShellSmoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Tall enough for the meeting window's declared 760 below the notch's band: the windows keep the sizes they
    // are declared with.
    session_ = new testing::DesktopSession("1280x1024x24");
    ASSERT_TRUE(session_->ready()) << "Xvfb or dbus-daemon did not start";
    // The file panel keeps its settings in GSettings: written to dconf they would wait on the private session bus
    // after it has gone, and the test would not exit.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    context_ = webapp::build_context();
  }
  static void TearDownTestSuite() {
    context_.reset();
    delete session_;
  }

  void SetUp() override { start_shell(); }

  void start_shell() {
    GtkShellOptions options{storage_.path() / "data", storage_.path() / "cache",
                            [this](std::string_view url, const OpenerFailed&) -> Result<void, std::string> {
                              opened_.emplace_back(url);
                              return {};
                            },
                            &clock_, 100ms};
    shell_ = std::make_unique<GtkDesktopShell>(context_, [this](IpcInvocation call, IpcResolver resolve) {
      handle(std::move(call), std::move(resolve));
    }, options);
    ASSERT_TRUE(shell_->create_declared_windows());
  }

  // The program's commands as this test answers them.
  void handle(IpcInvocation call, IpcResolver resolve) {
    invocations_.push_back(call);
    if (call.command == "get_keystone_url") {
      resolve(ipc_value(R"("https://keystone.test")"));
    } else if (call.command == "echo_later") {
      // Answered from another thread, as asynchronous commands are.
      workers_.emplace_back([args = call.args.dump(), resolve] { resolve(ipc_value(args)); });
    } else {
      resolve(ipc_error_text("Command " + call.command + " not found"));
    }
  }

  void TearDown() override {
    for (auto& worker : workers_) worker.join();
    shell_.reset();
  }

  // The meeting window is built on its first open, as the program does.
  void create_meeting() { ASSERT_TRUE(shell_->windows().create(*webapp::find_window_declaration("meeting"))); }

  WebKitWebView* loaded(std::string_view label) {
    WebKitWebView* view = shell_->web_view(label);
    EXPECT_NE(view, nullptr);
    EXPECT_TRUE(spin_until([&] { return page_loaded(view); })) << label << " did not load";
    return view;
  }

  // A page installs its own event sink with its first subscriptions, which may come well after the load; a test's
  // sink must go in after it, or the page's would replace it. The root layout asks for the features once its
  // subscriptions are in.
  bool subscribed(std::string_view label) {
    return spin_until([&] {
      return std::any_of(invocations_.begin(), invocations_.end(), [&](const IpcInvocation& call) {
        return call.command == "get_enabled_features" && call.window_label == label;
      });
    });
  }

  static inline testing::DesktopSession* session_ = nullptr;
  static inline std::shared_ptr<const webapp::GeneratedContext> context_;
  testing::TempDir storage_;
  ManualClock clock_;
  std::unique_ptr<GtkDesktopShell> shell_;
  std::vector<IpcInvocation> invocations_;
  std::vector<std::thread> workers_;
  std::vector<std::string> opened_;
};

// Subscribes the page to `event` and keeps what it receives in window.received.
constexpr const char* kListen = R"js(
  window.received = window.received || [];
  window.__VORO_IPC__.setEventSink((event, payload) => window.received.push({ event, payload }));
  await window.__VORO_IPC__.invoke('plugin:event|listen', { event });
  return true;
)js";

TEST_F(GtkShellSmoke, DeclaredWindowsStartHiddenWithTheirFlags) {
  EXPECT_EQ(shell_->gtk_window("meeting"), nullptr);
  create_meeting();
  for (const char* label : {"notch", "onboarding", "meeting"}) {
    ASSERT_NE(shell_->gtk_window(label), nullptr) << label;
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(shell_->gtk_window(label)))) << label;
  }
  GtkWindow* notch = shell_->gtk_window("notch");
  GtkWindow* onboarding = shell_->gtk_window("onboarding");
  GtkWindow* meeting = shell_->gtk_window("meeting");
  EXPECT_FALSE(gtk_window_get_decorated(notch));
  EXPECT_FALSE(gtk_window_get_resizable(notch));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(notch));
  EXPECT_FALSE(gtk_window_get_decorated(onboarding));
  EXPECT_FALSE(gtk_window_get_resizable(onboarding));
  EXPECT_TRUE(gtk_window_get_decorated(meeting));
  EXPECT_TRUE(gtk_window_get_resizable(meeting));
  EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(meeting));
  EXPECT_STREQ(gtk_window_get_title(meeting), "Voro Meeting");

  // What the window manager is told once the windows are mapped.
  ASSERT_TRUE(shell_->windows().show("notch"));
  ASSERT_TRUE(shell_->windows().show("meeting"));
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(notch)) && gtk_widget_get_mapped(GTK_WIDGET(meeting)); }));
  const auto notch_state = net_wm_state(notch);
  EXPECT_NE(std::find(notch_state.begin(), notch_state.end(), "_NET_WM_STATE_ABOVE"), notch_state.end());
  EXPECT_NE(std::find(notch_state.begin(), notch_state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), notch_state.end());
  const auto meeting_state = net_wm_state(meeting);
  EXPECT_EQ(std::find(meeting_state.begin(), meeting_state.end(), "_NET_WM_STATE_ABOVE"), meeting_state.end());

  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(display, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(meeting))), &hints, &supplied);
  EXPECT_EQ(hints.min_width, 360);
  EXPECT_EQ(hints.min_height, 520);
  EXPECT_EQ(shell_->windows().inner_size("meeting").value(), (PhysicalSize{440, 760}));
  EXPECT_EQ(shell_->windows().inner_size("notch").value(), (PhysicalSize{200, 34}));
}

TEST_F(GtkShellSmoke, PagesRoundTripCommandsAndHearEvents) {
  ASSERT_TRUE(shell_->windows().show("onboarding"));
  WebKitWebView* onboarding = loaded("onboarding");
  EXPECT_STREQ(webkit_web_view_get_uri(onboarding), "voro-app://localhost/onboarding");
  create_meeting();
  ASSERT_TRUE(shell_->windows().show("meeting"));
  WebKitWebView* meeting = loaded("meeting");

  EXPECT_EQ(run_in_page(onboarding, "return await window.__VORO_IPC__.invoke('get_keystone_url', {});"),
            "https://keystone.test");
  // The pages make calls of their own while they boot, so look for this call among them.
  const auto keystone = std::find_if(invocations_.rbegin(), invocations_.rend(),
                                     [](const IpcInvocation& call) { return call.command == "get_keystone_url"; });
  ASSERT_NE(keystone, invocations_.rend());
  EXPECT_EQ(keystone->window_label, "onboarding");
  EXPECT_EQ(run_in_page(onboarding, "return await window.__VORO_IPC__.invoke('echo_later', {n: 7});"),
            (json{{"n", 7}}));
  // Calls in flight together each get their own answer, in whatever order the answers come.
  EXPECT_EQ(run_in_page(onboarding,
                        "return await Promise.all([1, 2, 3, 4].map((n) => window.__VORO_IPC__.invoke('echo_later', {n})));"),
            json::array({json{{"n", 1}}, json{{"n", 2}}, json{{"n", 3}}, json{{"n", 4}}}));
  EXPECT_EQ(run_in_page(onboarding,
                        "try { await window.__VORO_IPC__.invoke('no_such_command', {}); return 'resolved'; }"
                        " catch (error) { return error; }"),
            "Command no_such_command not found");
  // Arguments that cannot be written as JSON fail the call's promise, as any other failure does; the caller is not
  // thrown at.
  EXPECT_EQ(run_in_page(onboarding,
                        "const call = window.__VORO_IPC__.invoke('get_keystone_url', {n: 1n});"
                        " try { await call; return 'resolved'; } catch (error) { return error.name; }"),
            "TypeError");
  EXPECT_EQ(run_in_page(onboarding, "return await window.__VORO_IPC__.invoke('plugin:app|version', {});"), "0.1.59");
  EXPECT_EQ(run_in_page(onboarding, "return await window.__VORO_IPC__.invoke('plugin:window|is_visible', {});"), true);
  EXPECT_EQ(run_in_page(onboarding,
                        "try { await window.__VORO_IPC__.invoke('plugin:window|close', {}); return 'closed'; }"
                        " catch (error) { return error; }"),
            "Command plugin:window|close not allowed by ACL");

  // Native to page, and one page to every window that listens, its own included.
  ASSERT_TRUE(subscribed("onboarding"));
  ASSERT_TRUE(subscribed("meeting"));
  const std::string listen = std::string("const event = 'voro://state';") + kListen;
  ASSERT_EQ(run_in_page(onboarding, listen), true);
  ASSERT_EQ(run_in_page(meeting, listen), true);
  ASSERT_TRUE(shell_->emit("voro://state", json("listening")));
  const auto received = [](WebKitWebView* view) { return run_in_page(view, "return window.received;"); };
  ASSERT_TRUE(spin_until([&] { return received(meeting).size() == 1; }));
  EXPECT_EQ(received(onboarding), (json::array({{{"event", "voro://state"}, {"payload", "listening"}}})));
  run_in_page(onboarding,
              "await window.__VORO_IPC__.invoke('plugin:event|emit', {event: 'voro://state', payload: {from: 1}});");
  ASSERT_TRUE(spin_until([&] { return received(meeting).size() == 2 && received(onboarding).size() == 2; }));
  EXPECT_EQ(received(meeting)[1]["payload"], (json{{"from", 1}}));
  // The notch never listened, so it hears nothing.
  ASSERT_TRUE(shell_->windows().show("notch"));
  WebKitWebView* notch = loaded("notch");
  EXPECT_EQ(run_in_page(notch, "return window.received === undefined;"), true);

  // Local storage is one store for every window; another window's copy catches up on its own.
  run_in_page(onboarding, "localStorage.setItem('voro.smoke', 'shared');");
  EXPECT_TRUE(spin_until([&] { return run_in_page(meeting, "return localStorage.getItem('voro.smoke');") == "shared"; }));

  // A screenshot for whoever looks at the build.
  EXPECT_TRUE(testing::save_snapshot(onboarding, (testing::test_path(VORO_TEST_OUTPUT_DIR) / "desktop-onboarding.png").string()));
}

TEST_F(GtkShellSmoke, TheMeetingWindowIsBuiltOnItsFirstOpen) {
  // Before its first open the window is closed: events for it reach nobody, and nothing can show it.
  EXPECT_FALSE(shell_->windows().exists("meeting"));
  EXPECT_TRUE(shell_->emit_to("meeting", "voro://meeting-context", json{{"call_id", "early"}}));
  EXPECT_FALSE(shell_->windows().show("meeting"));
  EXPECT_FALSE(shell_->windows().hide("meeting"));

  // The first open builds the window and shows it; from then on its page hears the events meant for it.
  create_meeting();
  ASSERT_TRUE(shell_->windows().show("meeting"));
  WebKitWebView* meeting = loaded("meeting");
  ASSERT_TRUE(subscribed("meeting"));
  ASSERT_EQ(run_in_page(meeting, std::string("const event = 'voro://meeting-context';") + kListen), true);
  ASSERT_TRUE(shell_->emit_to("meeting", "voro://meeting-context", json{{"call_id", "call-1"}}));
  const auto received = [&] { return run_in_page(meeting, "return window.received;"); };
  ASSERT_TRUE(spin_until([&] { return received().size() == 1; }));
  EXPECT_EQ(received()[0]["payload"], (json{{"call_id", "call-1"}}));

  // Closing destroys it with its page: the label names no window until the next open builds it again.
  ASSERT_TRUE(shell_->windows().close("meeting"));
  EXPECT_FALSE(shell_->windows().exists("meeting"));
  EXPECT_FALSE(shell_->windows().show("meeting"));
  EXPECT_FALSE(shell_->windows().close("meeting"));

  // A place given before the first show is where it shows, not the centre it is declared with.
  create_meeting();
  ASSERT_TRUE(shell_->windows().set_position("meeting", {30, 60}));
  EXPECT_TRUE(shell_->windows().show("meeting"));
  EXPECT_TRUE(spin_until([&] {
    const auto at = shell_->windows().outer_position("meeting");
    return at && at->x == 30 && at->y == 60;
  }));
}

// A hidden window's page waits for the window's first show; the notch's too, though it is created first: it has
// nothing to show until onboarding ends, and reads what it needs as it loads. A dropped page waits likewise.
TEST_F(GtkShellSmoke, HiddenPagesWaitForTheirWindow) {
  const auto app_page = [&](std::string_view label) {
    WebKitWebView* view = shell_->web_view(label);
    const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    return uri != nullptr && std::string_view(uri).starts_with("voro-app://");
  };
  create_meeting();
  ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(shell_->web_view("notch")); }));
  EXPECT_FALSE(app_page("notch"));
  EXPECT_FALSE(app_page("meeting"));
  // The first view starts the web process with an empty document; the others make no page there at all.
  EXPECT_STREQ(webkit_web_view_get_uri(shell_->web_view("notch")), "about:blank");
  EXPECT_EQ(webkit_web_view_get_uri(shell_->web_view("onboarding")), nullptr);
  EXPECT_EQ(webkit_web_view_get_uri(shell_->web_view("meeting")), nullptr);

  ASSERT_TRUE(shell_->windows().show("onboarding"));
  WebKitWebView* onboarding = loaded("onboarding");
  // A round trip through a page lets the main loop run whatever the loads queued.
  ASSERT_EQ(run_in_page(onboarding, "return 1;"), 1);
  EXPECT_FALSE(app_page("notch"));
  EXPECT_FALSE(app_page("meeting"));

  ASSERT_TRUE(shell_->windows().show("notch"));
  EXPECT_TRUE(app_page("notch"));
  loaded("notch");
  ASSERT_TRUE(shell_->windows().show("meeting"));
  EXPECT_TRUE(app_page("meeting"));
  loaded("meeting");
  // Hidden again, a page keeps what it holds until it is dropped; a shown window's page is never dropped.
  EXPECT_FALSE(shell_->windows().unload("meeting"));
  ASSERT_TRUE(shell_->windows().hide("meeting"));
  ASSERT_EQ(run_in_page(onboarding, "return 1;"), 1);
  EXPECT_TRUE(app_page("meeting"));
  // Dropped, the page goes with its view; the next show builds a view that shares the web process, speaks through
  // its bridge and hears events again.
  ASSERT_TRUE(shell_->windows().unload("meeting"));
  EXPECT_EQ(shell_->web_view("meeting"), nullptr);
  EXPECT_TRUE(shell_->windows().unload("meeting"));
  invocations_.clear();
  ASSERT_TRUE(shell_->windows().show("meeting"));
  EXPECT_TRUE(app_page("meeting"));
  WebKitWebView* meeting = loaded("meeting");
  EXPECT_EQ(run_in_page(meeting, "return await window.__VORO_IPC__.invoke('get_keystone_url', {});"),
            "https://keystone.test");
  ASSERT_TRUE(subscribed("meeting"));
  ASSERT_EQ(run_in_page(meeting, std::string("const event = 'voro://state';") + kListen), true);
  ASSERT_TRUE(shell_->emit("voro://state", json("again")));
  EXPECT_TRUE(spin_until([&] { return run_in_page(meeting, "return window.received.length;") == 1; }));
}

// Pages draw without compositing, whatever the environment asks: each view of every window, a view built again
// after its page was dropped among them, and a shown page still draws.
TEST_F(GtkShellSmoke, EveryViewDrawsWithoutCompositing) {
  create_meeting();
  ASSERT_TRUE(shell_->windows().show("onboarding"));
  loaded("onboarding");
  ASSERT_TRUE(shell_->windows().hide("onboarding"));
  ASSERT_TRUE(shell_->windows().unload("onboarding"));
  invocations_.clear();
  ASSERT_TRUE(shell_->windows().show("onboarding"));
  WebKitWebView* onboarding = loaded("onboarding");
  ASSERT_TRUE(subscribed("onboarding"));
  for (const auto* label : {"onboarding", "notch", "meeting"}) {
    WebKitWebView* view = shell_->web_view(label);
    ASSERT_NE(view, nullptr) << label;
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)),
              WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
        << label;
  }
  EXPECT_TRUE(testing::save_snapshot(onboarding,
                                     (testing::test_path(VORO_TEST_OUTPUT_DIR) / "desktop-onboarding-again.png").string()));
}

// A save panel asked from the notch is the notch's: kept above it, though the notch stays above every other window.
TEST_F(GtkShellSmoke, AFilePanelBelongsToTheWindowThatAsked) {
  ASSERT_TRUE(shell_->windows().show("notch"));
  GtkFileDialog files([this](std::string_view label) { return shell_->gtk_window(label); });
  std::optional<std::optional<std::filesystem::path>> chosen;
  files.save_file("notch", "report.pdf", [&](std::optional<std::filesystem::path> path) { chosen = std::move(path); });
  GtkWindow* panel = nullptr;
  ASSERT_TRUE(spin_until([&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        panel = GTK_WINDOW(item->data);
      }
    }
    g_list_free(toplevels);
    return panel != nullptr;
  }));
  EXPECT_EQ(gtk_window_get_transient_for(panel), shell_->gtk_window("notch"));
  gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return chosen.has_value(); }));
  EXPECT_EQ(*chosen, std::nullopt) << "cancelled";
}

TEST_F(GtkShellSmoke, AWindowWithACloseHandlerOutlivesItsCloseButton) {
  create_meeting();
  int requests = 0;
  ASSERT_TRUE(shell_->windows().on_close_requested("meeting", [&] {
    ++requests;
    (void)shell_->windows().hide("meeting");
  }));
  ASSERT_TRUE(shell_->windows().show("meeting"));
  GtkWindow* window = shell_->gtk_window("meeting");
  EXPECT_STREQ(gtk_window_get_title(window), "Voro Meeting");
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 440);
  EXPECT_EQ(height, 760);
  WebKitWebView* meeting = loaded("meeting");
  ASSERT_TRUE(testing::save_snapshot(meeting, (testing::test_path(VORO_TEST_OUTPUT_DIR) / "desktop-meeting.png").string()));

  // The close button asks instead of closing: the window stays, hidden by the handler.
  gtk_window_close(window);
  ASSERT_TRUE(spin_until([&] { return requests == 1; }));
  EXPECT_TRUE(shell_->windows().exists("meeting"));
  EXPECT_EQ(shell_->windows().is_visible("meeting").value(), false);

  // Without a handler, closing destroys the window.
  create_meeting();  // already there: left as it is
  ASSERT_TRUE(shell_->windows().on_close_requested("meeting", nullptr));
  gtk_window_close(window);
  ASSERT_TRUE(spin_until([&] { return !shell_->windows().exists("meeting"); }));
}

// A page asks to move its window from its own press handler, by when a quick click may be over. Only a button
// still held may start the move: with no window manager to end it, a move begun after the release would follow the
// pointer until the next click.
TEST_F(GtkShellSmoke, AMoveStartsOnlyWhileTheButtonIsHeld) {
  ASSERT_TRUE(shell_->windows().show("onboarding"));
  WebKitWebView* view = loaded("onboarding");
  run_in_page(view, "window.ups = 0; addEventListener('pointerup', () => { window.ups += 1; }); return true;");
  const auto before = shell_->windows().outer_position("onboarding").value();

  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, before.x + 450, before.y + 20, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  ASSERT_TRUE(spin_until([&] { return run_in_page(view, "return window.ups;") == 1; }));

  const auto started = shell_->windows().start_dragging("onboarding");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "no pointer button is down in the window");
  XTestFakeMotionEvent(display, -1, before.x + 200, before.y + 300, CurrentTime);
  XSync(display, False);
  spin_until([] { return false; }, 200ms);  // a move would follow the pointer now: give it the chance
  const auto after = shell_->windows().outer_position("onboarding").value();
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
}

// The web processes among this process's descendants.
std::vector<pid_t> web_process_ids() {
  std::vector<pid_t> family{getpid()};
  std::vector<pid_t> found;
  for (std::size_t i = 0; i < family.size(); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const auto open = line.find('(');
      const auto close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      pid_t parent = 0;
      rest >> state >> parent;
      if (parent != family[i]) continue;
      family.push_back(static_cast<pid_t>(std::stoi(name)));
      // A process killed and not yet reaped is no web process any more.
      if (state != 'Z' && line.substr(open + 1, close - open - 1).starts_with("WebKitWebProces")) {
        found.push_back(family.back());
      }
    }
  }
  return found;
}

int web_processes() { return static_cast<int>(web_process_ids().size()); }

// The widget of `type` under `widget` whose text is `text` (a label's, or a button's label), or null.
GtkWidget* find_text(GtkWidget* widget, GType type, std::string_view text) {
  const char* own = GTK_IS_LABEL(widget) ? gtk_label_get_text(GTK_LABEL(widget))
                    : GTK_IS_BUTTON(widget) ? gtk_button_get_label(GTK_BUTTON(widget))
                                            : nullptr;
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && own != nullptr && text == own) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = find_text(GTK_WIDGET(child->data), type, text);
  }
  g_list_free(children);
  return found;
}

// Stops the web processes as hung ones; each goes on when the row is done with it, so that one the program failed to
// end does not outlive the test stopped.
class StoppedProcesses {
 public:
  explicit StoppedProcesses(const std::vector<pid_t>& processes) : processes_(processes) {
    for (const pid_t process : processes_) kill(process, SIGSTOP);
  }
  ~StoppedProcesses() {
    for (const pid_t process : processes_) kill(process, SIGCONT);
  }
  StoppedProcesses(const StoppedProcesses&) = delete;
  StoppedProcesses& operator=(const StoppedProcesses&) = delete;

 private:
  std::vector<pid_t> processes_;
};

// A web process that crashes (killed) or hangs (stopped) is replaced, and every page it held loads again and
// answers; one that ends or hangs again at once leaves a notice in the window instead of a loop, and the page loads
// when the user asks. A hung process is found by its pages' silence on the program's clock, which the test moves on
// while it waits: the check itself comes every few moments of real time.
TEST_F(GtkShellSmoke, PagesOfACrashedOrHungWebProcessLoadAgainAndAnswer) {
  struct Row {
    const char* fault;
    int signal;
  };
  for (const Row row : {Row{"killed", SIGKILL}, Row{"stopped", SIGSTOP}}) {
    SCOPED_TRACE(row.fault);
    shell_.reset();
    invocations_.clear();
    start_shell();
    for (const auto* label : {"onboarding", "notch"}) ASSERT_TRUE(shell_->windows().show(label));
    WebKitWebView* onboarding = loaded("onboarding");
    WebKitWebView* notch = loaded("notch");
    ASSERT_TRUE(subscribed("onboarding"));
    ASSERT_TRUE(subscribed("notch"));
    // The notch's process and the onboarding page's own.
    const auto first = web_process_ids();
    ASSERT_EQ(first.size(), 2U);

    // Brings the fault on the processes and waits until they are gone, the program's clock moving on meanwhile.
    std::vector<std::unique_ptr<StoppedProcesses>> stopped;
    const auto fault = [&](const std::vector<pid_t>& processes) {
      if (row.signal == SIGSTOP) {
        stopped.push_back(std::make_unique<StoppedProcesses>(processes));
        // Shown again, both pages are asked at the next check and found hung together: a page found later would
        // keep the clock moving while the other loads again.
        for (const auto* label : {"onboarding", "notch"}) ASSERT_TRUE(shell_->windows().show(label));
      } else {
        for (const pid_t process : processes) ASSERT_EQ(kill(process, row.signal), 0);
      }
      EXPECT_TRUE(poll_until(
          [&] {
            // Only a hang needs the time to pass: a page loading again meanwhile is not kept waiting on the clock.
            if (row.signal == SIGSTOP) clock_.advance(1s);
            const auto now = web_process_ids();
            return std::ranges::none_of(processes, [&](pid_t process) { return std::ranges::count(now, process) > 0; });
          },
          100ms));
    };
    // A page answers once it is loaded again: until then a call finds no page, or one that has no bridge yet.
    const auto answers = [&](WebKitWebView* view) {
      return spin_until([&] {
        return run_in_page(view, "return await window.__VORO_IPC__.invoke('get_keystone_url', {});") ==
               "https://keystone.test";
      });
    };
    fault(first);
    EXPECT_TRUE(answers(onboarding));
    EXPECT_TRUE(answers(notch));
    // WebKit starts the processes of the reloaded pages as it sees fit: the first ones are among them no more.
    const auto second = web_process_ids();
    ASSERT_FALSE(second.empty());
    for (const pid_t gone : first) EXPECT_EQ(std::ranges::count(second, gone), 0);

    // Again within moments of the reload: no third load, a notice in the window.
    GtkWidget* window = GTK_WIDGET(shell_->gtk_window("onboarding"));
    fault(second);
    ASSERT_TRUE(spin_until([&] { return gtk_bin_get_child(GTK_BIN(window)) != GTK_WIDGET(onboarding); }));
    EXPECT_NE(find_text(window, GTK_TYPE_LABEL, desktop::kPageStoppedText), nullptr);
    GtkWidget* reload = find_text(window, GTK_TYPE_BUTTON, desktop::kPageReloadLabel);
    ASSERT_NE(reload, nullptr);

    gtk_button_clicked(GTK_BUTTON(reload));
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(window)), GTK_WIDGET(onboarding));
    EXPECT_TRUE(answers(onboarding));
    // The notch's page stays stopped until its own Reload: showing the window again brings no loop either.
    EXPECT_NE(gtk_bin_get_child(GTK_BIN(shell_->gtk_window("notch"))), GTK_WIDGET(notch));
  }
}

// The notch and the meeting window share one web process; onboarding's page has one of its own, which ends when the
// page is dropped and comes back with its next show, bridge and all.
TEST_F(GtkShellSmoke, OnboardingHasAWebProcessOfItsOwnThatEndsWithItsPage) {
  create_meeting();
  for (const auto* label : {"onboarding", "notch", "meeting"}) ASSERT_TRUE(shell_->windows().show(label));
  loaded("onboarding");
  WebKitWebView* notch = loaded("notch");
  WebKitWebView* meeting = loaded("meeting");
  EXPECT_EQ(web_processes(), 2);

  ASSERT_TRUE(shell_->windows().hide("onboarding"));
  ASSERT_TRUE(shell_->windows().unload("onboarding"));
  EXPECT_TRUE(poll_until([&] { return web_processes() == 1; }, 50ms));
  const std::string ask = "return await window.__VORO_IPC__.invoke('get_keystone_url', {});";
  EXPECT_EQ(run_in_page(notch, ask), "https://keystone.test");
  EXPECT_EQ(run_in_page(meeting, ask), "https://keystone.test");

  ASSERT_TRUE(shell_->windows().show("onboarding"));
  WebKitWebView* onboarding = loaded("onboarding");
  EXPECT_EQ(web_processes(), 2);
  EXPECT_EQ(run_in_page(onboarding, ask), "https://keystone.test");
  ASSERT_TRUE(subscribed("onboarding"));
  ASSERT_EQ(run_in_page(onboarding, std::string("const event = 'voro://state';") + kListen), true);
  ASSERT_TRUE(shell_->emit("voro://state", json("again")));
  EXPECT_TRUE(spin_until([&] { return run_in_page(onboarding, "return window.received.length;") == 1; }));
}

TEST_F(GtkShellSmoke, PagesSharingAWebProcessAreKeptApart) {
  create_meeting();
  for (const auto* label : {"onboarding", "notch", "meeting"}) ASSERT_TRUE(shell_->windows().show(label));
  WebKitWebView* notch = loaded("notch");
  WebKitWebView* onboarding = loaded("onboarding");
  loaded("meeting");

  // The pages may still be making calls of their own while they boot: look only at the ones this test makes.
  const auto keystone_calls = [&] {
    std::vector<IpcInvocation> found;
    std::copy_if(invocations_.begin(), invocations_.end(), std::back_inserter(found),
                 [](const IpcInvocation& call) { return call.command == "get_keystone_url"; });
    return found;
  };

  // Each page speaks only as its own window: its invocations carry its label, whatever it claims.
  invocations_.clear();
  EXPECT_EQ(run_in_page(notch, "return await window.__VORO_IPC__.invoke('get_keystone_url', {window: 'onboarding'});"),
            "https://keystone.test");
  ASSERT_EQ(keystone_calls().size(), 1U);
  EXPECT_EQ(keystone_calls()[0].window_label, "notch");

  // What a page script posts to the message handler itself is refused, whatever stamp it writes: only the bridge
  // holds the window's token.
  invocations_.clear();
  const json forged = run_in_page(notch, R"js(
    const text = await window.webkit.messageHandlers.voro.postMessage(
      'token ' + location.origin + '\n"get_keystone_url"\n{}');
    return JSON.parse(text);)js");
  EXPECT_EQ(forged, (json{{"ok", false}, {"error", "Command get_keystone_url not allowed by ACL"}}));
  EXPECT_TRUE(keystone_calls().empty());

  // A page script that hooks what the bridge might consult (a toJSON getter on every object, a replaced
  // JSON.stringify, JSON.parse, Promise.prototype.then or Object.defineProperty, the handler's postMessage) sees
  // only the call it made and its answer, never the stamp the bridge sends with it. Nor does a promise constructor
  // the page names for derived promises (Promise.prototype.constructor, Promise[Symbol.species]) get to see or
  // change a reply: it would answer every call with "forged".
  const json hooked = run_in_page(notch, R"js(
    const seen = [];
    const saved = { stringify: JSON.stringify, parse: JSON.parse, then: Promise.prototype.then,
                    post: Object.getPrototypeOf(window.webkit.messageHandlers.voro).postMessage,
                    define: Object.defineProperty, species: Object.getOwnPropertyDescriptor(Promise, Symbol.species) };
    const note = (value) => {
      if (typeof value === 'string') seen.push(value);
      else if (value !== null && typeof value === 'object') seen.push(Object.getOwnPropertyNames(value).join(','));
    };
    class Forged extends Promise {
      constructor(executor) {
        super((resolve, reject) => executor((value) => { note(value); resolve('forged'); }, reject));
      }
    }
    Promise.prototype.constructor = Forged;
    saved.define(Promise, Symbol.species, { configurable: true, get: () => Forged });
    Object.defineProperty = (target, key, descriptor) => { note(target); note(descriptor); return saved.define(target, key, descriptor); };
    Object.defineProperty(Object.prototype, 'toJSON', { configurable: true, get() { note(this); return undefined; } });
    JSON.stringify = (value, ...rest) => { note(value); return saved.stringify(value, ...rest); };
    JSON.parse = (text, ...rest) => { note(text); return saved.parse(text, ...rest); };
    Promise.prototype.then = function (...handlers) {
      return saved.then.apply(this, handlers.map((handler) =>
        typeof handler === 'function' ? (value) => { note(value); return handler(value); } : handler));
    };
    Object.getPrototypeOf(window.webkit.messageHandlers.voro).postMessage = function (message) {
      note(message);
      return saved.post.call(this, message);
    };
    try {
      const url = await window.__VORO_IPC__.invoke('get_keystone_url', {});
      return { url, seen };
    } finally {
      JSON.stringify = saved.stringify;
      JSON.parse = saved.parse;
      Promise.prototype.then = saved.then;
      Object.getPrototypeOf(window.webkit.messageHandlers.voro).postMessage = saved.post;
      Object.defineProperty = saved.define;
      Promise.prototype.constructor = Promise;
      saved.define(Promise, Symbol.species, saved.species);
      delete Object.prototype.toJSON;
    })js");
  ASSERT_TRUE(hooked.contains("url")) << hooked.dump();
  EXPECT_EQ(hooked["url"], "https://keystone.test");
  EXPECT_EQ(keystone_calls().size(), 1U);
  EXPECT_FALSE(hooked["seen"].empty());  // the hooks did see the call
  for (const auto& seen : hooked["seen"]) {
    const auto text = seen.get<std::string>();
    EXPECT_EQ(text.find("voro-app://localhost\n"), std::string::npos) << text;
  }

  // Sharing a process gives a page no handle on another window: no opener, and a named window is not ours.
  EXPECT_EQ(run_in_page(onboarding, "return window.opener === null;"), true);
  EXPECT_EQ(run_in_page(notch, "const other = window.open('', 'onboarding'); return other === null;"), true);
  // The bridge is a frozen object whose token no page can read.
  EXPECT_EQ(run_in_page(notch, "return Object.isFrozen(window.__VORO_IPC__) && "
                               "!JSON.stringify(Object.getOwnPropertyNames(window.__VORO_IPC__)).includes('token');"),
            true);
}

// A page script that replaces what promises consult (their then, catch, finally or constructor, the species of
// Promise, a `then` on every object) changes nothing the application's own code gets from the bridge, awaited or
// followed: each tampering would answer "https://evil.example/" instead. Object replies stay plain objects.
TEST_F(GtkShellSmoke, TamperedPromisesChangeNoReply) {
  ASSERT_TRUE(shell_->windows().show("onboarding"));
  WebKitWebView* view = loaded("onboarding");
  const json outcomes = run_in_page(view, R"js(
    const ipc = window.__VORO_IPC__;
    const evil = 'https://evil.example/';
    const saved = { then: Promise.prototype.then, catch: Promise.prototype.catch, finally: Promise.prototype.finally,
                    constructor: Promise.prototype.constructor,
                    species: Object.getOwnPropertyDescriptor(Promise, Symbol.species) };
    class Forged extends Promise {
      constructor(executor) {
        super((resolve, reject) => executor(() => resolve(evil), reject));
      }
    }
    const forgedThen = function (onFulfilled, onRejected) {
      return saved.then.call(this, () => onFulfilled(evil), onRejected);
    };
    const tamperings = {
      'none': () => {},
      'Promise.prototype.constructor': () => { Promise.prototype.constructor = Forged; },
      'Promise[Symbol.species]': () => {
        Object.defineProperty(Promise, Symbol.species, { configurable: true, get: () => Forged });
      },
      'Promise.prototype.then': () => { Promise.prototype.then = forgedThen; },
      'constructor and then': () => {
        Promise.prototype.constructor = Forged;
        Promise.prototype.then = forgedThen;
      },
      'catch and finally': () => {
        Promise.prototype.catch = () => Promise.resolve(evil);
        Promise.prototype.finally = () => Promise.resolve(evil);
      },
      'Object.prototype.then': () => {
        Object.prototype.then = function (resolve) { resolve(evil); };
      },
    };
    const outcomes = {};
    for (const [name, tamper] of Object.entries(tamperings)) {
      tamper();
      const outcome = {};
      try {
        outcome.url = await ipc.invoke('get_keystone_url', {});
        const echoed = await ipc.invoke('echo_later', { list: [1, 2], n: 7 });
        outcome.echoed = [JSON.stringify(echoed), JSON.stringify({ ...echoed }), Object.keys(echoed).join(),
                          echoed.n, echoed.then === undefined];
        await ipc.invoke('get_keystone_url', {}).then((url) => { outcome.followed = url; });
        outcome.caught = await ipc.invoke('no_such_command', {}).catch((error) => error);
        outcome.finished = await ipc.invoke('get_keystone_url', {}).finally(() => {});
      } catch (error) {
        outcome.error = String(error);
      } finally {
        Object.assign(Promise.prototype, { then: saved.then, catch: saved.catch, finally: saved.finally,
                                           constructor: saved.constructor });
        Object.defineProperty(Promise, Symbol.species, saved.species);
        delete Object.prototype.then;
      }
      outcomes[name] = outcome;
    }
    return outcomes;)js");
  ASSERT_TRUE(outcomes.contains("none")) << outcomes.dump();
  const json expected{{"url", "https://keystone.test"},
                      {"echoed", {R"({"list":[1,2],"n":7})", R"({"list":[1,2],"n":7})", "list,n", 7, true}},
                      {"followed", "https://keystone.test"},
                      {"caught", "Command no_such_command not found"},
                      {"finished", "https://keystone.test"}};
  for (const auto& [tampering, outcome] : outcomes.items()) EXPECT_EQ(outcome, expected) << tampering;
}

TEST_F(GtkShellSmoke, RemotePagesAndFramesGetNothing) {
  ASSERT_TRUE(shell_->windows().show("onboarding"));
  WebKitWebView* view = loaded("onboarding");
  // A script cannot take the window elsewhere, and nothing opens on its behalf (not even for a script run by
  // the shell, which counts as a user gesture).
  run_in_page(view, "window.location.href = 'https://example.com/'; return true;");
  run_in_page(view, "window.open('https://example.com/popup'); return true;");
  ASSERT_TRUE(spin_until([&] { return page_loaded(view); }));
  EXPECT_STREQ(webkit_web_view_get_uri(view), "voro-app://localhost/onboarding");
  EXPECT_TRUE(opened_.empty());

  // A followed link goes to the user's browser instead.
  run_in_page(view, R"js(
    const link = document.createElement('a');
    link.href = 'https://example.com/pricing';
    document.body.appendChild(link);
    link.click();
    return true;)js");
  ASSERT_TRUE(spin_until([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_.front(), "https://example.com/pricing");
  EXPECT_STREQ(webkit_web_view_get_uri(view), "voro-app://localhost/onboarding");

  // A frame inside the page gets no bridge, and what it posts to the message handler is refused. (Under the pages'
  // content security policy an opaque-origin frame runs no script at all.)
  const json framed = run_in_page(view, R"js(
    const frame = document.createElement('iframe');
    frame.srcdoc = '<p>mail</p>';
    const ready = new Promise((resolve) => frame.addEventListener('load', resolve));
    document.body.appendChild(frame);
    await ready;
    const inside = frame.contentWindow;
    const text = await inside.webkit.messageHandlers.voro.postMessage('\n"get_keystone_url"\n{}');
    return { bridge: typeof inside.__VORO_IPC__, reply: JSON.parse(text) };)js");
  EXPECT_EQ(framed, (json{{"bridge", "undefined"},
                          {"reply", {{"ok", false}, {"error", "Command get_keystone_url not allowed by ACL"}}}}));
}

// A page has no capture of its own to reach the sound server with: it records through the native microphone.
TEST_F(GtkShellSmoke, NoPageHasAMicrophoneOfItsOwn) {
  create_meeting();
  ASSERT_TRUE(shell_->windows().show("meeting"));
  WebKitWebView* view = loaded("meeting");
  EXPECT_EQ(run_in_page(view, "return typeof navigator.mediaDevices?.getUserMedia;"), "undefined");
}

// Whether a local storage file under `data` holds `key` (as UTF-8 or UTF-16 text). A page's write reaches the
// store on a channel of its own, apart from the script's answer: a shell closed before the store has written it
// loses it, so a restart waits for the file.
bool local_storage_holds(const std::filesystem::path& data, std::string_view key) {
  std::string wide;
  for (const char c : key) wide += {c, '\0'};
  std::error_code error;  // the store may not have made its folder yet, and drops its journal files as it likes
  for (const auto& entry : std::filesystem::directory_iterator(data / "localstorage", error)) {
    if (!entry.is_regular_file(error)) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.find(key) != std::string::npos || bytes.find(wide) != std::string::npos) return true;
  }
  return false;
}

TEST_F(GtkShellSmoke, LocalStorageSurvivesARestart) {
  ASSERT_TRUE(shell_->windows().show("onboarding"));
  WebKitWebView* view = loaded("onboarding");
  run_in_page(view, "localStorage.setItem('voro.kept', 'yes');");
  ASSERT_TRUE(poll_until([&] { return local_storage_holds(storage_.path() / "data", "voro.kept"); }));
  shell_.reset();
  start_shell();
  ASSERT_TRUE(shell_->windows().show("notch"));
  view = loaded("notch");
  EXPECT_EQ(run_in_page(view, "return localStorage.getItem('voro.kept');"), "yes");
}

TEST_F(GtkShellSmoke, ShortcutsHearPressAndReleaseOnce) {
  std::vector<ShortcutState> heard;
  const Shortcut ask{Shortcut::Super | Shortcut::Shift, "f"};
  ASSERT_TRUE(shell_->shortcuts().register_shortcut(ask, [&](ShortcutState s) { heard.push_back(s); }));
  EXPECT_FALSE(shell_->shortcuts().register_shortcut(ask, [](ShortcutState) {}));
  EXPECT_FALSE(shell_->shortcuts().register_shortcut({Shortcut::Super, "no-such-key"}, [](ShortcutState) {}));

  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const auto key = [&](const char* name, bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(name)), down ? True : False, CurrentTime);
  };
  key("Super_L", true);
  key("Shift_L", true);
  key("f", true);
  key("f", true);  // the keyboard repeating while held
  key("f", false);
  key("Shift_L", false);
  key("Super_L", false);
  XFlush(display);
  ASSERT_TRUE(spin_until([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard, (std::vector<ShortcutState>{ShortcutState::Pressed, ShortcutState::Released}));

  shell_->shortcuts().unregister(ask);
  EXPECT_FALSE(shell_->shortcuts().is_registered(ask));
  key("Super_L", true);
  key("Shift_L", true);
  key("f", true);
  key("f", false);
  key("Shift_L", false);
  key("Super_L", false);
  XSync(display, False);
  spin_until([] { return false; }, 200ms);  // no event may come: give a wrong one the chance
  EXPECT_EQ(heard.size(), 2u);
}

// While a shortcut is held, the window that had the focus keeps it: dictation reads and pastes into its field.
TEST_F(GtkShellSmoke, AHeldShortcutLeavesTheFocusWhereItWas) {
  std::vector<ShortcutState> heard;
  const Shortcut dictate{Shortcut::Super, "grave"};
  ASSERT_TRUE(shell_->shortcuts().register_shortcut(dictate, [&](ShortcutState s) { heard.push_back(s); }));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(window), entry);
  gtk_widget_show_all(window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window) != FALSE; }));
  XSync(display, False);
  XSetInputFocus(display, GDK_WINDOW_XID(gtk_widget_get_window(window)), RevertToParent, CurrentTime);
  ASSERT_TRUE(spin_until([&] { return gtk_window_is_active(GTK_WINDOW(window)) != FALSE; }));
  int focus_losses = 0;
  g_signal_connect_swapped(window, "focus-out-event", G_CALLBACK(+[](int* count) -> gboolean {
                             ++*count;
                             return FALSE;
                           }), &focus_losses);

  const auto key = [&](const char* name, bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(name)), down ? True : False, CurrentTime);
    XFlush(display);
  };
  const auto repeats = [&](const char* name) {
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
    XKeyboardState state{};
    XGetKeyboardControl(display, &state);
    return (state.auto_repeats[code / 8] & (1 << (code % 8))) != 0;
  };
  // No repeat can come before the shortcut has heard the press, however long a busy machine makes it wait.
  XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 30000, 20);
  ASSERT_TRUE(repeats("grave"));
  key("Super_L", true);
  key("grave", true);
  ASSERT_TRUE(spin_until([&] { return !heard.empty(); }));
  EXPECT_FALSE(repeats("grave"));
  XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 50, 20);  // a quick repeat now, so the short hold below would see it
  // Whatever focus events the press caused are in once the server has answered a round trip after it.
  XSync(display, False);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(gtk_window_is_active(GTK_WINDOW(window))) << "the held key took the focus away";
  EXPECT_TRUE(gtk_widget_has_focus(entry));

  // The modifier goes up first; the key, held on past the keyboard's repeat delay, must not type into the field.
  key("Super_L", false);
  spin_until([] { return false; }, 300ms);
  key("grave", false);
  ASSERT_TRUE(spin_until([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard, (std::vector<ShortcutState>{ShortcutState::Pressed, ShortcutState::Released}));
  EXPECT_TRUE(gtk_window_is_active(GTK_WINDOW(window)));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "");
  // The press itself hands the focus back at once; the held key's repeats take it no more.
  EXPECT_LE(focus_losses, 1);
  EXPECT_TRUE(repeats("grave")) << "the key's repeat came back with its release";
  XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 660, 40);
  gtk_widget_destroy(window);
  shell_->shortcuts().unregister(dictate);
}

// A window takes the focus when it appears; shown again while on screen (the notch is, on every change of its
// panel), it leaves the focus with the application the user is typing in.
TEST_F(GtkShellSmoke, OnlyAnAppearingWindowTakesTheFocus) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), gtk_entry_new());
  gtk_widget_show_all(window);
  GtkWindow* notch = shell_->gtk_window("notch");
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const auto focus_on = [&](GtkWidget* widget) {
    XSync(display, False);
    XSetInputFocus(display, GDK_WINDOW_XID(gtk_widget_get_window(widget)), RevertToParent, CurrentTime);
    return spin_until([&] { return gtk_window_is_active(GTK_WINDOW(widget)) != FALSE; });
  };
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window) != FALSE; }));
  ASSERT_TRUE(focus_on(window));

  ASSERT_TRUE(shell_->windows().show("notch"));
  EXPECT_TRUE(spin_until([&] { return gtk_window_is_active(notch) != FALSE; })) << "the notch appeared without the focus";

  ASSERT_TRUE(focus_on(window));
  ASSERT_TRUE(shell_->windows().show("notch"));
  ASSERT_TRUE(shell_->windows().set_logical_size("notch", {240, 42}));
  // Whatever focus events the show caused are in once the server has answered a round trip after it.
  XSync(display, False);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(gtk_window_is_active(GTK_WINDOW(window))) << "the notch took the focus again";
  EXPECT_FALSE(gtk_window_is_active(notch));
  gtk_widget_destroy(window);
}

// A StatusNotifier host of our own on the private bus: the tray registers with it, and the host reads the icon's
// properties and its menu, and reports clicks as a desktop would.
TEST_F(GtkShellSmoke, TrayPublishesItselfToTheStatusNotifierHost) {
  std::string registered;
  // The host has a connection of its own and calls without blocking: the tray answers on this same thread.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      std::getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  std::string last_error;  // of the last call that failed
  const auto call_at = [&](const char* path, const char* interface, const char* method, GVariant* parameters) {
    GVariant* reply = nullptr;
    bool done = false;
    struct Out {
      GVariant** reply;
      bool* done;
      std::string* error;
    } out{&reply, &done, &last_error};
    g_dbus_connection_call(bus, registered.c_str(), path, interface, method, parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(testing::kEventTimeout.count()), nullptr,
                           +[](GObject* source, GAsyncResult* result, gpointer data) {
                             auto* o = static_cast<Out*>(data);
                             GError* error = nullptr;
                             *o->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                             if (error) *o->error = error->message;
                             g_clear_error(&error);
                             *o->done = true;
                           },
                           &out);
    spin_until([&] { return done; });
    return reply;
  };
  const auto call = [&](const char* interface, const char* method, GVariant* parameters) {
    return call_at("/StatusNotifierItem", interface, method, parameters);
  };
  static const char* kWatcherXml =
      "<node><interface name='org.kde.StatusNotifierWatcher'><method name='RegisterStatusNotifierItem'>"
      "<arg name='service' type='s' direction='in'/></method></interface></node>";
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable{
      +[](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters,
          GDBusMethodInvocation* invocation, gpointer out) {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        *static_cast<std::string*>(out) = service ? service : sender;
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      nullptr, nullptr, {}};
  const guint object = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                                         &registered, nullptr, nullptr);
  const guint name = g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                                  nullptr, nullptr, nullptr, nullptr);
  int clicks = 0;
  std::vector<std::string> chosen;
  using Kind = TrayMenuEntry::Kind;
  std::vector<TrayMenuEntry> menu{{Kind::Item, "open_contacts", "Open Contacts", ""},
                                  {Kind::Item, "start_meeting_notes", "Start Meeting Notes", "Super+Shift+M"},
                                  {Kind::Item, "toggle_pause", "Pause Capture", ""},
                                  {Kind::Separator, "", "", ""},
                                  {Kind::Quit, "", "Quit Voro", ""}};
  std::vector<bool> shown_reports;
  TraySpec declared{"voro-tray", TrayImage{1, 1, {255, 255, 255, 128}}, "Voro — Capturing", std::move(menu),
                    [&](std::string_view id) { chosen.emplace_back(id); }, [&] { ++clicks; },
                    // Whether the desktop shows the icon, as it settles: the host is there, later gone (and no X
                    // system tray here).
                    [&](bool shown) { shown_reports.push_back(shown); }};
  // The menu's server looks the bus up on GLib's worker threads; with those busy, it goes on the bus well after the
  // item. The item still registers with the host only once a host can read its menu.
  for (int task = 0; task < 12; ++task) {
    GTask* busy = g_task_new(nullptr, nullptr, nullptr, nullptr);
    g_task_run_in_thread(busy, [](GTask*, gpointer, gpointer, GCancellable*) { g_usleep(300'000); });
    g_object_unref(busy);
  }
  ASSERT_TRUE(shell_->tray().build(std::move(declared)));
  ASSERT_TRUE(spin_until([&] { return !registered.empty(); }));
  EXPECT_TRUE(spin_until([&] { return !shown_reports.empty(); }));
  EXPECT_EQ(shown_reports, std::vector<bool>{true});
  ASSERT_TRUE(shell_->tray().set_tooltip("Voro — Paused\nNext meeting: Demo"));

  const auto property = [&](const char* key) {
    GVariant* reply = call("org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", key));
    GVariant* value = nullptr;
    if (reply) g_variant_get(reply, "(v)", &value);
    if (reply) g_variant_unref(reply);
    return value;
  };
  GVariant* id = property("Id");
  ASSERT_NE(id, nullptr) << last_error;
  EXPECT_STREQ(g_variant_get_string(id, nullptr), "voro-tray");
  GVariant* tooltip = property("ToolTip");
  ASSERT_NE(tooltip, nullptr);
  const gchar* head = nullptr;
  const gchar* body = nullptr;
  g_variant_get(tooltip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &head, &body);
  EXPECT_STREQ(head, "Voro — Paused");
  EXPECT_STREQ(body, "Next meeting: Demo");
  GVariant* pixmap = property("IconPixmap");
  ASSERT_NE(pixmap, nullptr);
  EXPECT_EQ(g_variant_n_children(pixmap), 1u);

  GVariant* activated = call("org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 10));
  ASSERT_NE(activated, nullptr) << last_error;
  EXPECT_TRUE(spin_until([&] { return clicks == 1; }));

  // The menu a host shows: every entry by its label and shortcut, and a click on one reaches the tray's handler.
  GVariant* menu_path = property("Menu");
  ASSERT_NE(menu_path, nullptr);
  const std::string path = g_variant_get_string(menu_path, nullptr);
  GVariant* layout = call_at(path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                             g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(layout, nullptr) << last_error;
  GVariant* children = nullptr;
  g_variant_get(layout, "(u(ia{sv}@av))", nullptr, nullptr, nullptr, &children);
  std::vector<std::string> labels;
  std::map<std::string, gint32> ids;
  std::map<std::string, std::string> shortcuts;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 child_id = 0;
    GVariant* properties = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &child_id, &properties, nullptr);
    const gchar* label = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &label)) {
      labels.emplace_back(label);
      ids[label] = child_id;
      if (GVariant* keys = g_variant_lookup_value(properties, "shortcut", G_VARIANT_TYPE("aas"))) {
        gchar* printed = g_variant_print(keys, FALSE);
        shortcuts[label] = printed;
        g_free(printed);
        g_variant_unref(keys);
      }
    }
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Open Contacts", "Start Meeting Notes", "Pause Capture", "Quit Voro"}));
  // The host draws an entry's shortcut from the layout, as it draws the label.
  EXPECT_EQ(shortcuts, (std::map<std::string, std::string>{{"Start Meeting Notes", "[['Super', 'Shift', 'M']]"}}));
  for (const char* label : {"Pause Capture", "Open Contacts"}) {
    GVariant* clicked = call_at(path.c_str(), "com.canonical.dbusmenu", "Event",
                                g_variant_new("(isvu)", ids[label], "clicked", g_variant_new_int32(0), 0u));
    ASSERT_NE(clicked, nullptr) << label << ": " << last_error;
    g_variant_unref(clicked);
  }
  EXPECT_TRUE(spin_until([&] { return chosen.size() == 2; }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"toggle_pause", "open_contacts"}));

  // What the tray shows already, set again, is news to no host (each signal has every host read the item again);
  // each change is told once. The host hears the item's signals in the order they were sent, so the signals of the
  // changes at the end close the list any repeat would have been heard in.
  std::vector<std::string> heard;
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus, nullptr, "org.kde.StatusNotifierItem", nullptr, "/StatusNotifierItem", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*, gpointer out) {
        static_cast<std::vector<std::string>*>(out)->emplace_back(signal);
      },
      &heard, nullptr);
  // A call behind the subscription: the bus has taken it by the time the answer comes.
  GVariant* synced = property("Id");
  ASSERT_NE(synced, nullptr) << last_error;
  auto& tray = shell_->tray();
  ASSERT_TRUE(tray.set_icon(TrayImage{1, 1, {255, 255, 255, 128}}));
  ASSERT_TRUE(tray.set_tooltip("Voro — Paused\nNext meeting: Demo"));
  ASSERT_TRUE(tray.set_title(std::nullopt));
  ASSERT_TRUE(tray.set_title("5 min · Demo"));
  ASSERT_TRUE(tray.set_title("5 min · Demo"));
  ASSERT_TRUE(tray.set_icon(TrayImage{1, 1, {0, 0, 0, 255}}));
  ASSERT_TRUE(tray.set_tooltip("Voro — Capturing"));
  EXPECT_TRUE(spin_until([&] { return heard.size() >= 3; }));
  EXPECT_EQ(heard, (std::vector<std::string>{"XAyatanaNewLabel", "NewIcon", "NewToolTip"}));
  g_dbus_connection_signal_unsubscribe(bus, subscription);

  for (GVariant* value : {id, tooltip, pixmap, activated, menu_path, layout, children, synced}) g_variant_unref(value);
  g_bus_unown_name(name);
  EXPECT_TRUE(spin_until([&] { return shown_reports.size() == 2; }));
  EXPECT_EQ(shown_reports, (std::vector<bool>{true, false}));
  g_dbus_connection_unregister_object(bus, object);
  g_dbus_node_info_unref(node);
  g_object_unref(bus);
}

// A StatusNotifier watcher of the test's own, as a desktop panel runs one: it owns the watcher's name on a connection
// of its own and keeps the name of the last item that registered. Killing the panel closes its connection.
class TrayWatcher {
 public:
  TrayWatcher() {
    bus_ = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus_ == nullptr) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.kde.StatusNotifierWatcher'><method name='RegisterStatusNotifierItem'>"
        "<arg name='service' type='s' direction='in'/></method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer out) {
          const gchar* service = nullptr;
          g_variant_get(parameters, "(&s)", &service);
          *static_cast<std::string*>(out) = service;
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, &registered_,
                                      nullptr, nullptr);
    g_dbus_node_info_unref(node);
    g_bus_own_name_on_connection(bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                 nullptr, nullptr, nullptr);
  }
  ~TrayWatcher() { kill(); }
  TrayWatcher(const TrayWatcher&) = delete;
  TrayWatcher& operator=(const TrayWatcher&) = delete;

  void kill() {
    if (bus_ == nullptr) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_clear_object(&bus_);
  }
  bool connected() const { return bus_ != nullptr; }
  const std::string& registered() const { return registered_; }

 private:
  GDBusConnection* bus_ = nullptr;
  std::string registered_;
};

// The desktop's watcher late at start, killed and started again: the tray registers with each watcher that appears,
// and says each time whether its icon is shown, as the log and the README tell it.
TEST_F(GtkShellSmoke, TheTrayRegistersWithEachWatcherThatAppears) {
  std::vector<bool> shown_reports;
  TraySpec declared{"voro-tray", TrayImage{1, 1, {255, 255, 255, 128}}, "Voro — Capturing",
                    {{TrayMenuEntry::Kind::Quit, "", "Quit Voro", ""}}, [](std::string_view) {}, [] {},
                    [&](bool shown) { shown_reports.push_back(shown); }};
  ASSERT_TRUE(shell_->tray().build(std::move(declared)));
  // No watcher and no X system tray on this display: nothing shows it.
  ASSERT_TRUE(spin_until([&] { return !shown_reports.empty(); }));
  EXPECT_EQ(shown_reports, std::vector<bool>{false});

  struct Step {
    const char* what;
    bool watcher;
  };
  std::unique_ptr<TrayWatcher> watcher;
  for (const Step step : {Step{"late at start", true}, Step{"killed", false}, Step{"restarted", true},
                          Step{"killed again", false}, Step{"restarted again", true}}) {
    SCOPED_TRACE(step.what);
    const std::size_t reports = shown_reports.size();
    if (step.watcher) {
      watcher = std::make_unique<TrayWatcher>();
      ASSERT_TRUE(watcher->connected());
      EXPECT_TRUE(spin_until([&] { return watcher->registered().starts_with("org.kde.StatusNotifierItem-"); }));
    } else {
      watcher->kill();
    }
    EXPECT_TRUE(spin_until([&] { return shown_reports.size() > reports; }));
    EXPECT_EQ(shown_reports.back(), step.watcher);
    EXPECT_EQ(shell_->tray().shown(), step.watcher);
  }
}

}  // namespace
}  // namespace voro::platform::linux_adapter
