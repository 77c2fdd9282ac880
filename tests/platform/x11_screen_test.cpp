#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <future>
#include <utility>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

// Compiled in one batch with other X11 tests, an earlier source has already defined Xlib's None, which would
// rename base64's padding enumerator: our headers are read without it.
#pragma push_macro("None")
#undef None
#include "base/base64.h"
#include "base/clock.h"
#include "context/act_screenshot.h"
#include "context/capture_loop.h"
#include "context/fake/fake_extractors.h"
#include "context/screen_ocr.h"
#include "platform/linux/x11_screen_capture.h"
#include "platform/linux/x11_window_list.h"
#include "support/desktop_session.h"
#include "support/temp_dir.h"
#pragma pop_macro("None")

// After the test framework: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace voro::platform::linux_adapter {
namespace {

// A client of the test's own that shows windows the way other programs would.
class Painter {
 public:
  Painter() : display_(XOpenDisplay(nullptr)) {}
  ~Painter() { XCloseDisplay(display_); }

  Window window(int x, int y, unsigned width, unsigned height, std::optional<long> pid, const char* title,
                unsigned long background = 0xffffff) {
    const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0, 0, background);
    if (pid) {
      XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&*pid), 1);
    }
    XStoreName(display_, w, title);
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
  }
  // WM_CLASS is "instance\0class\0".
  void set_class(Window w, std::string_view instance, std::string_view app_class) {
    std::string value = std::string(instance) + '\0' + std::string(app_class) + '\0';
    XChangeProperty(display_, w, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
    XSync(display_, False);
  }
  void set_text(Window w, const char* property, std::string_view value) {
    XChangeProperty(display_, w, XInternAtom(display_, property, False), XInternAtom(display_, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
    XSync(display_, False);
  }
  void hide(Window w) {
    XUnmapWindow(display_, w);
    XSync(display_, False);
  }
  void raise(Window w) {
    XRaiseWindow(display_, w);
    XSync(display_, False);
  }
  void close(Window w) {
    XDestroyWindow(display_, w);
    XSync(display_, False);
  }
  // What a window manager would do: name the active window on the root.
  void activate(Window w) {
    const long id = static_cast<long>(w);
    XChangeProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_ACTIVE_WINDOW", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
    XSync(display_, False);
  }
  void mark_as_dock(Window w) {
    const Atom dock = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dock), 1);
    XSync(display_, False);
  }
  // None: the keyboard goes to no window.
  void focus(Window w) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  // Writes `text` in the server's built-in font, scaled up `scale` times so that it reads like a large font.
  void write(Window w, const std::string& text, int scale) {
    const int width = 8 + 6 * static_cast<int>(text.size());
    const int height = 16;
    const Pixmap small = XCreatePixmap(display_, w, static_cast<unsigned>(width), height, 24);
    GC gc = XCreateGC(display_, small, 0, nullptr);
    XSetForeground(display_, gc, 0xffffff);
    XFillRectangle(display_, small, gc, 0, 0, static_cast<unsigned>(width), height);
    XSetForeground(display_, gc, 0x000000);
    XDrawString(display_, small, gc, 4, 12, text.c_str(), static_cast<int>(text.size()));
    XImage* glyphs = XGetImage(display_, small, 0, 0, static_cast<unsigned>(width), height, AllPlanes, ZPixmap);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        XSetForeground(display_, gc, XGetPixel(glyphs, x, y));
        XFillRectangle(display_, w, gc, 20 + x * scale, 40 + y * scale, static_cast<unsigned>(scale),
                       static_cast<unsigned>(scale));
      }
    }
    XDestroyImage(glyphs);
    XFreeGC(display_, gc);
    XFreePixmap(display_, small);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

class X11ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop.ready()) GTEST_SKIP() << "no virtual X server";
  }
  voro::testing::DesktopSession desktop;
  Painter painter;
};

TEST_F(X11ScreenTest, TheWindowListNamesWindowsWithAProcessTopmostFirst) {
  const Window notes = painter.window(0, 0, 300, 200, getpid(), "Notes");
  const Window anonymous = painter.window(10, 10, 300, 200, std::nullopt, "No process");
  const Window dock = painter.window(0, 0, 1280, 30, getpid(), "Panel");
  painter.mark_as_dock(dock);
  painter.focus(notes);

  X11WindowList windows;
  const auto list = windows.window_list();
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[0].window_number, static_cast<std::int64_t>(dock));
  EXPECT_EQ(list[0].layer, 1);
  EXPECT_EQ(list[1].window_number, static_cast<std::int64_t>(notes));
  EXPECT_EQ(list[1].layer, 0);
  EXPECT_EQ(list[1].window_name, "Notes");
  EXPECT_TRUE(std::none_of(list.begin(), list.end(),
                           [&](const WindowEntry& e) { return e.window_number == static_cast<std::int64_t>(anonymous); }));

  const auto front = windows.frontmost_window();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->window_id, static_cast<std::int64_t>(notes));
  EXPECT_EQ(front->bundle_id, "com.voro.app");
  EXPECT_EQ(front->window_title, "Notes");

  // The window named is the program's topmost ordinary one on screen, which need not be the focused one.
  const Window drafts = painter.window(20, 20, 300, 200, getpid(), "Drafts");
  painter.hide(painter.window(30, 30, 300, 200, getpid(), "Hidden"));
  const auto above = windows.frontmost_window();
  ASSERT_TRUE(above);
  EXPECT_EQ(above->window_id, static_cast<std::int64_t>(drafts));
  EXPECT_EQ(above->window_title, "Drafts");
}

// The lookup is kept while nothing it was built from changes, so each change must reach it as an event: the answer
// after each step is the new one, and a lookup once things settle asks the server nothing, also without a window
// manager, where the input focus tells which window is in front.
TEST_F(X11ScreenTest, TheFrontmostWindowIsKeptUntilSomethingItWasBuiltFromChanges) {
  const long other_pid = getppid();
  const Window mail = painter.window(0, 0, 300, 200, other_pid, "Mail");
  const Window older = painter.window(0, 0, 300, 200, getpid(), "Older");
  const Window notes = painter.window(0, 0, 300, 200, getpid(), "Notes");
  const Window terminal = painter.window(0, 0, 300, 200, other_pid, "Terminal");
  painter.focus(notes);
  Window drafts = None;
  const struct {
    const char* change;
    std::function<void()> make;
    const Window* window;  // none: nothing in front
    const char* title;
  } steps[] = {
      {"nothing", [] {}, &notes, "Notes"},
      {"the front window's title", [&] { painter.set_text(notes, "_NET_WM_NAME", "Notes (draft)"); }, &notes,
       "Notes (draft)"},
      {"a window of ours shown above it", [&] { drafts = painter.window(0, 0, 300, 200, getpid(), "Drafts"); },
       &drafts, "Drafts"},
      {"that window hidden", [&] { painter.hide(drafts); }, &notes, "Notes (draft)"},
      {"an older one of ours raised", [&] { painter.raise(older); }, &older, "Older"},
      {"the focus, to another program", [&] { painter.focus(terminal); }, &terminal, "Terminal"},
      {"the front window closed, the focus back on the root", [&] { painter.close(terminal); }, nullptr, ""},
      {"the focus, from the root to a window", [&] { painter.focus(mail); }, &mail, "Mail"},
      {"the focus, to no window", [&] { painter.focus(None); }, nullptr, ""},
      {"the focus, from no window to a window", [&] { painter.focus(notes); }, &older, "Older"},
      {"a window manager naming the active window", [&] { painter.activate(mail); }, &mail, "Mail"},
      {"the active window closed", [&] { painter.close(mail); }, nullptr, ""},
      {"another window named active", [&] { painter.activate(notes); }, &older, "Older"},
  };
  X11WindowList windows;
  const auto settled = [&](auto&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string("changed: ") + step.change);
    step.make();
    const std::optional<std::int64_t> expected =
        step.window == nullptr ? std::nullopt : std::optional(static_cast<std::int64_t>(*step.window));
    std::optional<FrontmostWindow> front;
    // With a window manager nothing is asked of the server: the events are read as they arrive.
    settled([&] {
      front = windows.frontmost_window();
      return (front ? front->window_id : std::nullopt) == expected;
    });
    EXPECT_EQ(front ? front->window_id : std::nullopt, expected);
    EXPECT_EQ(front ? front->window_title : "", step.title);
    std::uint64_t requests = 0;
    settled([&] {
      const auto before = windows.requests_made();
      (void)windows.frontmost_window();
      requests = windows.requests_made() - before;
      return requests == 0;
    });
    EXPECT_EQ(requests, 0U);
  }
}

TEST_F(X11ScreenTest, GrabsHaveTheSizeOfWhatTheyCover) {
  X11ScreenCapture screen;
  EXPECT_TRUE(screen.available());
  const auto output = screen.primary_output();
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(*output, (ScreenRect{0, 0, 1280, 800}));
  const auto whole = screen.grab(*output, PointerInCapture::Drawn);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->width, 1280);
  EXPECT_EQ(whole->height, 800);
  EXPECT_EQ(whole->pixels.size(), 1280U * 800U * 3U);

  // A window partly off the screen is cut to what shows; a closed one is an error, not a crash.
  const Window w = painter.window(1180, 700, 300, 200, getpid(), "Edge", 0x3366cc);
  const auto rect = screen.window_rect(static_cast<std::int64_t>(w));
  ASSERT_TRUE(rect) << rect.error();
  EXPECT_EQ(*rect, (ScreenRect{1180, 700, 100, 100}));
  const auto blue = screen.grab(*rect, PointerInCapture::Hidden);
  ASSERT_TRUE(blue);
  EXPECT_EQ((std::vector<std::uint8_t>(blue->pixels.begin(), blue->pixels.begin() + 3)),
            (std::vector<std::uint8_t>{0x33, 0x66, 0xcc}));
  EXPECT_FALSE(screen.window_rect(0x7fffff));
  EXPECT_FALSE(screen.grab(ScreenRect{1200, 0, 200, 10}, PointerInCapture::Hidden));
}

TEST_F(X11ScreenTest, APasswordManagerInFrontIsNeverReadNorStored) {
  voro::testing::TempDir folder;
  ManualClock clock;
  auto db = context::CaptureDb::open(folder.path() / "context.db", clock).value();
  auto diagnostics = std::make_shared<context::EngineDiagnostics>(clock);
  auto a11y = std::make_shared<context::fake::FakeExtractor>();
  a11y->set_text("Bank login: alice / correct horse battery staple");
  // Two password managers no list names, known only by their desktop entries: one runs as "python3" and gives
  // GTK's application id, the other gives a window class its entry declares.
  const auto data = folder.path() / "data";
  std::filesystem::create_directories(data / "applications");
  std::ofstream(data / "applications" / "org.example.Vault.desktop")
      << "[Desktop Entry]\nType=Application\nName=Vault\nComment=A password manager for your team\n";
  std::ofstream(data / "applications" / "ring.desktop")
      << "[Desktop Entry]\nType=Application\nName=Ring\nComment=Keeps passwords\nStartupWMClass=RingApp\n"
         "Categories=Utility;Security;\n";
  X11WindowList windows(kProcRoot, {data});
  context::CaptureLoop loop(
      context::CaptureLoopParts{db, context::Blocklist::with_defaults(), std::make_shared<context::CapturePause>(),
                                std::make_shared<WindowListForegroundMonitor>(windows), a11y, diagnostics, nullptr,
                                std::make_shared<context::LastCapture>(clock)},
      clock);
  const auto rounds = [&] {
    for (int i = 0; i < 2; ++i) {
      clock.advance(context::kPollPeriod);
      loop.tick();
    }
  };

  const Window editor = painter.window(0, 0, 400, 300, std::nullopt, "notes.txt");
  painter.set_class(editor, "gedit", "Gedit");
  painter.focus(editor);
  rounds();
  ASSERT_EQ(db->count().value(), 1U) << "an ordinary window is stored";

  const struct {
    const char* instance;
    const char* app_class;
    const char* app_id;
  } secret_keepers[] = {{"keepassxc", "KeePassXC", ""},    {"KeePass.exe", "KeePass2", ""},
                        {"gcr-prompter", "Gcr-prompter", ""}, {"pinentry", "Pinentry", ""},
                        {"python3", "Python3", "org.example.Vault"}, {"ring", "RingApp", ""}};
  for (const auto& keeper : secret_keepers) {
    const Window vault = painter.window(0, 0, 400, 300, std::nullopt, "Team");
    painter.set_class(vault, keeper.instance, keeper.app_class);
    if (*keeper.app_id != '\0') painter.set_text(vault, "_GTK_APPLICATION_ID", keeper.app_id);
    painter.focus(vault);
    const auto reads = a11y->calls();
    rounds();
    EXPECT_EQ(a11y->calls(), reads) << keeper.app_class << ": its text is never read";
    EXPECT_EQ(diagnostics->recent(1).at(0).decision, context::CaptureDecision::Blocked) << keeper.app_class;
  }
  EXPECT_EQ(db->count().value(), 1U);
}

TEST_F(X11ScreenTest, ASentenceOnScreenBecomesCaptureText) {
  if (std::string(VORO_OCR_HELPER).empty()) GTEST_SKIP() << "no OCR helper installed";
  voro::testing::TempDir runtime;
  voro::testing::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  const Window w = painter.window(0, 0, 1000, 200, getpid(), "Pipeline");
  painter.write(w, "Send the renewal quote to Dana", 4);
  painter.focus(w);

  auto windows = std::make_shared<X11WindowList>();
  context::ScreenOcrExtractor ocr(windows, std::make_shared<X11ScreenCapture>(), VORO_OCR_HELPER, nullptr);
  const auto text = ocr.extract("com.voro.app", "Voro", "Pipeline");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Send the renewal quote to Dana"), std::string::npos) << *text;
}

// Width and height from a JPEG's frame header.
std::optional<std::pair<int, int>> jpeg_size(const std::string& jpeg) {
  for (std::size_t i = 2; i + 9 < jpeg.size();) {
    if (static_cast<unsigned char>(jpeg[i]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
    const auto byte = [&](std::size_t at) { return static_cast<int>(static_cast<unsigned char>(jpeg[at])); };
    if (marker == 0xC0 || marker == 0xC2) return std::pair{byte(i + 7) * 256 + byte(i + 8), byte(i + 5) * 256 + byte(i + 6)};
    i += 2 + static_cast<std::size_t>(byte(i + 2) * 256 + byte(i + 3));
  }
  return std::nullopt;
}

TEST_F(X11ScreenTest, ActScreenshotsAreTheWholeOutputAndMayRunTogether) {
  X11ScreenCapture screen;
  auto first = std::async(std::launch::async, [&] { return context::capture_screen_base64(screen); });
  auto second = std::async(std::launch::async, [&] { return context::capture_screen_base64(screen); });
  for (auto* pending : {&first, &second}) {
    const auto picture = pending->get();
    ASSERT_TRUE(picture) << picture.error().text();
    const auto jpeg = base64_decode(*picture);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg_size(*jpeg), (std::pair{1280, 800}));
  }
  const voro::testing::ScopedEnv no_display("DISPLAY", std::nullopt);
  const auto failed = context::capture_screen_base64(screen);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, context::ActScreenshotError::Kind::Command);
  EXPECT_EQ(failed.error().text(), "cannot open display");
}

}  // namespace
}  // namespace voro::platform::linux_adapter
