#include "platform/linux/x11_clipboard.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// A plain X client of the test's own: a connection and an invisible window that hears its property changes.
class ClipboardClient {
 public:
  ClipboardClient() : display_(XOpenDisplay(nullptr)) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent,
                            CWEventMask, &attributes);
  }
  ~ClipboardClient() { XCloseDisplay(display_); }
  ClipboardClient(const ClipboardClient&) = delete;
  ClipboardClient& operator=(const ClipboardClient&) = delete;
  Window window() const { return window_; }

 protected:
  struct Property {
    Atom type = None;
    std::string bytes;        // 8-bit data
    std::vector<Atom> atoms;  // 32-bit data
  };

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  // Waits for the next event of `type`, dropping others; false at the limit or once `stopping` is set.
  bool next(int type, XEvent* event, std::chrono::milliseconds limit = 60s,
            const std::atomic<bool>* stopping = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && (stopping == nullptr || !*stopping)) {
      while (XPending(display_) > 0) {
        XNextEvent(display_, event);
        if (event->type == type) return true;
      }
      pollfd ready{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&ready, 1, 20);
    }
    return false;
  }

  // Reads and deletes a property of our window.
  Property take(Atom property) {
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Property taken;
    XGetWindowProperty(display_, window_, property, 0, 0x1fffffff, True, AnyPropertyType, &taken.type, &format,
                       &items, &remaining, &data);
    if (data != nullptr && format == 8) taken.bytes.assign(reinterpret_cast<char*>(data), items);
    if (data != nullptr && format == 32) {
      taken.atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + items);
    }
    if (data != nullptr) XFree(data);
    return taken;
  }

  Display* display_;
  Window window_ = None;
};

// Reads the clipboard (or another selection) the way a program pasting does: it converts the selection to a target
// and reads the answer, following INCR.
class PastingClient : public ClipboardClient {
 public:
  explicit PastingClient(const char* selection = "CLIPBOARD") : selection_(selection) {}
  bool has_owner() { return XGetSelectionOwner(display_, atom(selection_)) != None; }
  Window owner() { return XGetSelectionOwner(display_, atom(selection_)); }

  std::optional<std::string> paste(const char* target) {
    const Atom property = atom("PASTED");
    XConvertSelection(display_, atom(selection_), atom(target), property, window_, CurrentTime);
    XEvent event;
    if (!next(SelectionNotify, &event) || event.xselection.property == None) return std::nullopt;
    Property first = take(property);
    if (first.type != atom("INCR")) return first.bytes;
    std::string whole;
    for (;;) {
      do {
        if (!next(PropertyNotify, &event)) return std::nullopt;
      } while (event.xproperty.state != PropertyNewValue || event.xproperty.atom != property);
      std::string piece = take(property).bytes;
      if (piece.empty()) return whole;
      whole += piece;
    }
  }

 private:
  const char* selection_;
};

// A client that owns a selection and answers its requests on a thread of its own until it stops. Derived classes
// start serving last in their constructor and stop first in their destructor.
class SelectionServer : public ClipboardClient {
 protected:
  // What the reply names as the property (None refuses), or nothing to send no reply.
  using Answer = std::function<std::optional<Atom>(const XSelectionRequestEvent&)>;

  explicit SelectionServer(const char* selection) {
    XSetSelectionOwner(display_, atom(selection), window_, CurrentTime);
    XSync(display_, False);
  }
  void serve_with(Answer answer) {
    thread_ = std::thread([this, answer = std::move(answer)] {
      while (!stopping_) {
        XEvent event;
        if (!next(SelectionRequest, &event, 60s, &stopping_)) continue;
        const XSelectionRequestEvent request = event.xselectionrequest;
        const auto property = answer(request);
        if (!property) continue;
        XEvent reply{};
        reply.xselection = {SelectionNotify, 0, True, display_, request.requestor, request.selection, request.target,
                            *property, request.time};
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
      }
    });
  }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool stopping() const { return stopping_; }

 private:
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A clipboard manager on a thread of its own: it owns CLIPBOARD_MANAGER and, asked to SAVE_TARGETS, reads the
// clipboard's targets with one MULTIPLE conversion, as desktop clipboard managers do, keeps what came and
// answers the request.
class ClipboardManager : public SelectionServer {
 public:
  ClipboardManager() : SelectionServer("CLIPBOARD_MANAGER") {
    serve_with([this](const XSelectionRequestEvent& request) -> std::optional<Atom> {
      return request.target == atom("SAVE_TARGETS") && save() ? request.property : None;
    });
  }
  ~ClipboardManager() { stop(); }
  ClipboardManager(const ClipboardManager&) = delete;
  ClipboardManager& operator=(const ClipboardManager&) = delete;

  std::map<std::string, std::string> saved() {
    std::lock_guard lock(mutex_);
    return saved_;
  }

 private:
  bool save() {
    const Atom list = atom("VORO_TEST_TARGETS");
    XConvertSelection(display_, atom("CLIPBOARD"), atom("TARGETS"), list, window_, CurrentTime);
    XEvent event;
    if (!next(SelectionNotify, &event) || event.xselection.property == None) return false;
    std::vector<Atom> pairs;
    for (const Atom target : take(list).atoms) {
      if (target == atom("TARGETS") || target == atom("TIMESTAMP") || target == atom("MULTIPLE")) continue;
      pairs.push_back(target);
      pairs.push_back(atom(("VORO_TEST_SAVED_" + std::to_string(pairs.size())).c_str()));
    }
    const Atom request = atom("VORO_TEST_MULTIPLE");
    XChangeProperty(display_, window_, request, atom("ATOM_PAIR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    XConvertSelection(display_, atom("CLIPBOARD"), atom("MULTIPLE"), request, window_, CurrentTime);
    if (!next(SelectionNotify, &event) || event.xselection.property == None) return false;
    const std::vector<Atom> answered = take(request).atoms;
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i + 1 < answered.size(); i += 2) {
      if (answered[i + 1] == None) continue;
      char* name = XGetAtomName(display_, answered[i]);
      saved_[name] = take(answered[i + 1]).bytes;
      XFree(name);
    }
    return true;
  }

  std::mutex mutex_;
  std::map<std::string, std::string> saved_;
};

// A program that owns the clipboard and never answers a request for it, as a hung or very slow one does.
class SilentOwner : public ClipboardClient {
 public:
  SilentOwner() {
    XSetSelectionOwner(display_, atom("CLIPBOARD"), window_, CurrentTime);
    XSync(display_, False);
  }
};

// A program that owns the clipboard with one copy under six types and, busy, answers each request for data only
// after a while (the Nth after delays[N-1], the last delay for every later one); the list of its types comes at
// once.
class SlowOwner : public SelectionServer {
 public:
  static inline const std::vector<std::pair<const char*, std::string>> kTypes{
      {"UTF8_STRING", "as UTF8_STRING"}, {"text/plain;charset=utf-8", "as text/plain;charset=utf-8"},
      {"text/plain", "as text/plain"},   {"STRING", "as STRING"},
      {"TEXT", "as TEXT"},               {"text/html", "<b>as text/html</b>"}};

  explicit SlowOwner(std::vector<std::chrono::milliseconds> delays)
      : SelectionServer("CLIPBOARD"), delays_(std::move(delays)) {
    serve_with([this](const XSelectionRequestEvent& request) { return answer(request); });
  }
  ~SlowOwner() { stop(); }
  SlowOwner(const SlowOwner&) = delete;
  SlowOwner& operator=(const SlowOwner&) = delete;

 private:
  std::optional<Atom> answer(const XSelectionRequestEvent& request) {
    if (request.target == atom("TARGETS")) {
      std::vector<Atom> atoms{atom("TARGETS")};
      for (const auto& [type, data] : kTypes) atoms.push_back(atom(type));
      XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
      return request.property;
    }
    const auto due = std::chrono::steady_clock::now() + delays_.at(std::min(answered_++, delays_.size() - 1));
    while (!stopping() && std::chrono::steady_clock::now() < due) std::this_thread::sleep_for(5ms);
    if (stopping()) return std::nullopt;  // the requestor may be gone
    const auto found = std::find_if(kTypes.begin(), kTypes.end(),
                                    [&](const auto& entry) { return atom(entry.first) == request.target; });
    if (found == kTypes.end()) return None;
    XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(found->second.data()),
                    static_cast<int>(found->second.size()));
    return request.property;
  }

  std::vector<std::chrono::milliseconds> delays_;
  std::size_t answered_ = 0;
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

// What Shift+Insert or a middle click pastes in a program that pastes the primary selection, beside a clipboard that
// keeps its own content; a selection made in another program then takes its place.
TEST_F(X11ClipboardTest, ATextGivenToThePrimarySelectionIsPastedFromItBesideTheClipboard) {
  X11Clipboard clipboard;
  PastingClient primary("PRIMARY");
  PastingClient reader;
  ASSERT_TRUE(clipboard.write_text("on the clipboard"));
  const auto changes = clipboard.change_count();
  ASSERT_TRUE(clipboard.write_primary_text("git status café"));
  EXPECT_EQ(primary.paste("UTF8_STRING"), "git status café");
  EXPECT_EQ(primary.paste("STRING"), "git status caf\xe9");
  EXPECT_EQ(reader.paste("UTF8_STRING"), "on the clipboard");
  EXPECT_EQ(clipboard.change_count(), changes);

  X11Clipboard other;
  ASSERT_TRUE(other.write_primary_text("selected elsewhere"));
  EXPECT_EQ(primary.paste("UTF8_STRING"), "selected elsewhere");
  EXPECT_EQ(reader.paste("UTF8_STRING"), "on the clipboard");
}

TEST_F(X11ClipboardTest, AClipboardManagerKeepsWhatWeOwnWhenWeGo) {
  ClipboardManager manager;
  {
    X11Clipboard clipboard;
    ASSERT_TRUE(clipboard.write_items({PasteboardItem{{{"text/plain", "kept after exit"}, {"image/png", "\x89PNG"}}}}));
  }
  const std::map<std::string, std::string> kept{{"text/plain", "kept after exit"}, {"image/png", "\x89PNG"}};
  EXPECT_EQ(manager.saved(), kept);

}

TEST_F(X11ClipboardTest, AClipboardOverTheLimitIsLeftAloneAndTheNextPasteIsClean) {
  X11Clipboard other;
  const std::string huge(actions::kClipboardPreserveLimit + 1, 'x');
  ASSERT_TRUE(other.write_items({PasteboardItem{{{"text/plain", "the user's copy"}, {"image/png", huge}}}}));
  X11Clipboard clipboard({.conversion = 60s});
  fake::FakeKeyStrokes keys;
  ManualClock clock;
  const auto changes = other.change_count();
  const auto refused = actions::paste_preserving_clipboard({clipboard, keys, clock}, "hello");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "exec: clipboard is too large to preserve for inline paste");
  EXPECT_TRUE(keys.presses().empty());
  EXPECT_EQ(other.change_count(), changes);
  EXPECT_EQ(PastingClient().paste("text/plain"), "the user's copy");

  // The transfer given up midway, which the first owner would go on with, leaves nothing in the next one.
  X11Clipboard next_owner;
  ASSERT_TRUE(next_owner.write_items({PasteboardItem{{{"text/plain", "a smaller copy"}, {"image/png", png}}}}));
  ASSERT_TRUE(actions::paste_preserving_clipboard({clipboard, keys, clock}, "hello"));
  PastingClient third;
  EXPECT_EQ(third.paste("text/plain"), "a smaller copy");
  const auto image = third.paste("image/png");
  ASSERT_TRUE(image);
  EXPECT_TRUE(*image == png) << image->size() << " bytes";
}

// A 12 MB text is offered under every usual text type; the same bytes count once against the limit, so it is kept
// and given back.
TEST_F(X11ClipboardTest, ALargeTextOfferedUnderSeveralTypesIsPreserved) {
  std::string text(12 * 1024 * 1024, ' ');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  X11Clipboard other;
  ASSERT_TRUE(other.write_text(text));
  X11Clipboard clipboard({.conversion = 60s});
  ASSERT_GE(clipboard.item_types().value().at(0).size(), 4U);
  fake::FakeKeyStrokes keys;
  std::optional<std::string> pasted;
  keys.set_on_press([&](const fake::FakeKeyStrokes::Press&) { pasted = PastingClient().paste("UTF8_STRING"); });
  ManualClock clock;
  const auto outcome = actions::paste_preserving_clipboard({clipboard, keys, clock}, "hello");
  ASSERT_TRUE(outcome) << outcome.error().text();
  EXPECT_EQ(pasted, "hello");
  const auto back = PastingClient().paste("UTF8_STRING");
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == text) << back->size() << " bytes";
}

// An owner that never answers, or answers only after 1.5 times the limit, gives no whole snapshot: the paste is
// refused and the clipboard stays its own, neither cleared nor put back with types lost or holding another type's
// data. The owner goes before our clipboard: its late answers must not reach a window that is gone.
TEST_F(X11ClipboardTest, AnOwnerThatDoesNotAnswerInTimeKeepsItsClipboard) {
  constexpr auto kLimit = 200ms;
  fake::FakeKeyStrokes keys;
  ManualClock clock;
  const auto expect_kept = [&](X11Clipboard& clipboard, Window owner) {
    const auto refused = actions::paste_preserving_clipboard({clipboard, keys, clock}, "hello");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "exec: clipboard could not be read to preserve it");
    EXPECT_TRUE(keys.presses().empty());
    EXPECT_EQ(PastingClient().owner(), owner);
  };
  {
    X11Clipboard clipboard({.conversion = kLimit});
    SilentOwner silent;
    expect_kept(clipboard, silent.window());
  }
  {
    X11Clipboard clipboard({.conversion = kLimit});
    SlowOwner slow({kLimit * 3 / 2});
    expect_kept(clipboard, slow.window());
  }
}

// The late answer to a request given up on is not taken for the next request's: that one reads its own type's data
// (or nothing, on a machine too busy for the owner's second answer to come in time), never another type's.
TEST_F(X11ClipboardTest, ALateAnswerIsNotTakenForTheNextRequest) {
  constexpr auto kLimit = 300ms;
  X11Clipboard clipboard({.conversion = kLimit});
  SlowOwner slow({kLimit * 3 / 2, kLimit / 4});
  EXPECT_EQ(clipboard.read(0, "UTF8_STRING", 1024), std::nullopt);
  const auto next = clipboard.read(0, "text/html", 1024);
  if (next) {
    EXPECT_EQ(*next, "<b>as text/html</b>");
  }
}

}  // namespace
}  // namespace voro::platform::linux_adapter
