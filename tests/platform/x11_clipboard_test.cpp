#include "platform/linux/x11_clipboard.h"

#include <poll.h>

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "actions/typing.h"
#include "platform/fake/fake_desktop_actions.h"
#include "support/desktop_session.h"

// After the test framework: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace voro::platform::linux_adapter {
namespace {

using namespace std::chrono_literals;

// A plain client of the test's own that reads the clipboard the way a program pasting does: it converts
// CLIPBOARD to a target and reads the answer, following INCR.
class PastingClient {
 public:
  PastingClient() : display_(XOpenDisplay(nullptr)) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent,
                            CWEventMask, &attributes);
  }
  ~PastingClient() { XCloseDisplay(display_); }

  bool has_owner() { return XGetSelectionOwner(display_, atom("CLIPBOARD")) != None; }

  std::optional<std::string> paste(const char* target) {
    const Atom property = atom("PASTED");
    XConvertSelection(display_, atom("CLIPBOARD"), atom(target), property, window_, CurrentTime);
    XEvent event;
    if (!next(SelectionNotify, &event) || event.xselection.property == None) return std::nullopt;
    auto [type, data] = take(property);
    if (type != atom("INCR")) return data;
    std::string whole;
    for (;;) {
      do {
        if (!next(PropertyNotify, &event)) return std::nullopt;
      } while (event.xproperty.state != PropertyNewValue || event.xproperty.atom != property);
      auto piece = take(property).second;
      if (piece.empty()) return whole;
      whole += piece;
    }
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  bool next(int type, XEvent* event) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      while (XPending(display_) > 0) {
        XNextEvent(display_, event);
        if (event->type == type) return true;
      }
      pollfd ready{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&ready, 1, 100);
    }
    return false;
  }

  std::pair<Atom, std::string> take(Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, window_, property, 0, 0x1fffffff, True, AnyPropertyType, &type, &format, &items,
                       &remaining, &data);
    std::string bytes = format == 8 && data != nullptr ? std::string(reinterpret_cast<char*>(data), items) : "";
    if (data != nullptr) XFree(data);
    return {type, bytes};
  }

  Display* display_;
  Window window_ = None;
};

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop.ready()) GTEST_SKIP() << "no virtual X server";
  }

  std::string png = [] {
    std::string bytes(2 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
  }();

  testing::DesktopSession desktop;
};

TEST_F(X11ClipboardTest, APreservingPasteServesTheTextThenGivesBackEveryTargetByteIdentical) {
  // Another program copies a text and a 2 MB image; the image travels INCR both ways.
  X11Clipboard other;
  ASSERT_TRUE(other.write_items({PasteboardItem{{{"text/plain", "the user's copy"}, {"image/png", png}}}}));
  X11Clipboard clipboard;
  fake::FakeKeyStrokes keys;
  std::optional<std::string> pasted;
  keys.set_on_press([&](const fake::FakeKeyStrokes::Press&) { pasted = PastingClient().paste("UTF8_STRING"); });
  ManualClock clock;
  ASSERT_TRUE(actions::paste_preserving_clipboard({clipboard, keys, clock}, "hello"));
  EXPECT_EQ(pasted, "hello");

  PastingClient third;
  EXPECT_EQ(third.paste("text/plain"), "the user's copy");
  const auto image = third.paste("image/png");
  ASSERT_TRUE(image);
  EXPECT_TRUE(*image == png) << image->size() << " bytes";
  EXPECT_EQ(third.paste("application/pdf"), std::nullopt);
}

TEST_F(X11ClipboardTest, ACopyDuringTheWaitStaysAndAnEmptyClipboardStaysEmpty) {
  X11Clipboard clipboard;
  X11Clipboard other;
  fake::FakeKeyStrokes keys;
  ManualClock clock;
  PastingClient reader;
  ASSERT_FALSE(reader.has_owner());
  ASSERT_TRUE(actions::paste_preserving_clipboard({clipboard, keys, clock}, "hello"));
  EXPECT_FALSE(reader.has_owner());

  ASSERT_TRUE(other.write_text("before"));
  keys.set_on_press([&](const fake::FakeKeyStrokes::Press&) {
    const auto seen = clipboard.change_count();
    ASSERT_TRUE(other.write_text("copied meanwhile"));
    // The loss of the selection reaches our owner's thread on its own time.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (clipboard.change_count() == seen && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
  });
  const auto changes = clipboard.change_count();
  ASSERT_TRUE(actions::paste_preserving_clipboard({clipboard, keys, clock}, "hello"));
  EXPECT_GT(clipboard.change_count(), changes + 1);
  EXPECT_EQ(reader.paste("UTF8_STRING"), "copied meanwhile");
}

TEST_F(X11ClipboardTest, TextAndFilesAreOfferedInTheUsualTargets) {
  X11Clipboard clipboard;
  PastingClient reader;
  ASSERT_TRUE(clipboard.write_text("café"));
  EXPECT_EQ(reader.paste("UTF8_STRING"), "café");
  EXPECT_EQ(reader.paste("text/plain;charset=utf-8"), "café");
  EXPECT_EQ(reader.paste("STRING"), "caf\xe9");
  ASSERT_TRUE(clipboard.write_file("/tmp/voro voice notes/note.webm"));
  EXPECT_EQ(reader.paste("text/uri-list"), "file:///tmp/voro%20voice%20notes/note.webm\r\n");
  EXPECT_EQ(reader.paste("x-special/gnome-copied-files"), "copy\nfile:///tmp/voro%20voice%20notes/note.webm");
  ASSERT_TRUE(clipboard.write_items({}));
  EXPECT_FALSE(reader.has_owner());
}

}  // namespace
}  // namespace voro::platform::linux_adapter
