#include "platform/linux/x11_clipboard.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "base/text.h"
#include "platform/linux/x11_connection.h"
#include "platform/text_targets.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace voro::platform::linux_adapter {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTransferProperty = "VORO_CLIPBOARD";
constexpr const char* kTimestampProperty = "VORO_TIMESTAMP";
// Pieces of an INCR transfer we serve.
constexpr std::size_t kIncrPiece = 64 * 1024;
// Pairs of one MULTIPLE request we answer; a clipboard holds a few dozen targets at most.
constexpr long kMaxMultiplePairs = 1024;
// Targets that describe the selection rather than hold its data.
constexpr std::array<const char*, 6> kMetaTargets{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",
                                                  "INCR"};

// One INCR transfer to another client, moved on each time it deletes the property.
struct OutgoingTransfer {
  Window requestor = None;
  Atom property = None;
  Atom type = None;
  std::string data;
  std::size_t offset = 0;
};

std::string percent_encoded_path(const std::string& path) {
  std::string out;
  for (const char byte : path) {
    const auto c = static_cast<unsigned char>(byte);
    const bool plain = std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    out += plain ? std::string(1, byte) : fmt::format("%{:02X}", c);
  }
  return out;
}


}  // namespace


std::vector<PasteboardEntry> file_targets(const std::string& path) {
  const std::string url = "file://" + percent_encoded_path(path);
  return {{"text/uri-list", url + "\r\n"}, {"x-special/gnome-copied-files", "copy\n" + url}};
}

namespace {

// What one selection of ours offers, and since when.
struct Held {
  const std::vector<PasteboardEntry>& content;
  Time at;
};

}  // namespace

struct X11Clipboard::Owner {
  explicit Owner(X11ClipboardLimits chosen) : limits(chosen) {
    auto opened = X11Connection::open();
    if (!opened) {
      open_error = opened.error();
      return;
    }
    x.emplace(std::move(*opened));
    Display* display = x->display();
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window = XCreateWindow(display, x->root(), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
                           &attributes);
    clipboard = x->atom("CLIPBOARD");
    targets = x->atom("TARGETS");
    timestamp = x->atom("TIMESTAMP");
    incr = x->atom("INCR");
    multiple = x->atom("MULTIPLE");
    transfer = x->atom(kTransferProperty);
    utf8 = x->atom("UTF8_STRING");
    if (auto failed = x->take_error()) {
      open_error = *failed;
      x.reset();
      return;
    }
    const long max_request = XExtendedMaxRequestSize(display) > 0 ? XExtendedMaxRequestSize(display)
                                                                   : XMaxRequestSize(display);
    largest_property = std::min<std::size_t>(static_cast<std::size_t>(max_request) * 4 - 1024, 256 * 1024);
    wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread = std::thread([this] { loop(); });
  }

  ~Owner() {
    if (!thread.joinable()) return;
    on_thread([this] { hand_over(); });
    stopping = true;
    nudge();
    thread.join();
    XDestroyWindow(x->display(), window);
    static_cast<void>(x->take_error());
    ::close(wake);
  }

  // Runs `work` on the owner's thread and answers its result.
  template <class F>
  auto on_thread(F work) -> decltype(work()) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto answer = task.get_future();
    {
      std::lock_guard lock(jobs_mutex);
      jobs.emplace_back([&task] { task(); });
    }
    nudge();
    return answer.get();
  }

  void nudge() const {
    const std::uint64_t one = 1;
    static_cast<void>(::write(wake, &one, sizeof one));
  }

  void loop() {
    while (!stopping) {
      pollfd ready[2] = {{ConnectionNumber(x->display()), POLLIN, 0}, {wake, POLLIN, 0}};
      if (XPending(x->display()) == 0) ::poll(ready, 2, -1);  // jobs and stopping come through the eventfd
      std::uint64_t count = 0;
      static_cast<void>(::read(wake, &count, sizeof count));
      std::deque<std::function<void()>> pending;
      {
        std::lock_guard lock(jobs_mutex);
        pending.swap(jobs);
      }
      for (auto& job : pending) job();
      while (XPending(x->display()) > 0) {
        XEvent event;
        XNextEvent(x->display(), &event);
        handle(event);
      }
    }
  }

  // Events that arrive whatever the thread is doing: requests for our selection, losing it, INCR progress.
  void handle(const XEvent& event) {
    if (event.type == SelectionRequest) {
      serve(event.xselectionrequest);
    } else if (event.type == SelectionClear && event.xselectionclear.selection == clipboard) {
      owned = false;
      content.clear();
      ++changes;
    } else if (event.type == SelectionClear && event.xselectionclear.selection == XA_PRIMARY) {
      primary_content.clear();
    } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
      continue_transfer(event.xproperty.window, event.xproperty.atom);
    }
  }

  // Waits for the first event `wanted` accepts, handling every other one meanwhile; none at the deadline.
  std::optional<XEvent> wait_for(const std::function<bool(const XEvent&)>& wanted, Clock::time_point deadline) {
    for (;;) {
      while (XPending(x->display()) > 0) {
        XEvent event;
        XNextEvent(x->display(), &event);
        if (wanted(event)) return event;
        handle(event);
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd ready{ConnectionNumber(x->display()), POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
  }

  Atom property_type_for(Atom target) const {
    if (target == x->atom("TEXT")) return utf8;
    return target;
  }

  void serve(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = request.property != None ? request.property : request.target;  // obsolete clients name none
    const bool primary = request.selection == XA_PRIMARY;
    const Held held{primary ? primary_content : content, primary ? primary_at : owned_at};
    if (primary ? primary_content.empty() : !owned || request.selection != clipboard) {
      reply.property = None;
    } else if (request.target == multiple) {
      if (request.property == None || !put_each(held, request.requestor, request.property)) reply.property = None;
    } else if (!put(held, request.requestor, request.target, reply.property)) {
      reply.property = None;
    }
    XEvent event{};
    event.xselection = reply;
    XSendEvent(x->display(), request.requestor, False, NoEventMask, &event);
    // A requestor that vanished meanwhile is no failure of ours.
    static_cast<void>(x->take_error());
  }

  // Writes `target` of what we hold into the requestor's property (INCR when large); false when we hold no such
  // target.
  bool put(const Held& held, Window requestor, Atom target, Atom property) {
    Display* display = x->display();
    if (target == targets) {
      std::vector<Atom> offered{targets, timestamp, multiple};
      for (const auto& entry : held.content) offered.push_back(x->atom(entry.type.c_str()));
      XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
      return true;
    }
    if (target == timestamp) {
      const long time = static_cast<long>(held.at);
      XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&time), 1);
      return true;
    }
    const PasteboardEntry* entry = stored(held.content, target);
    if (entry == nullptr) return false;
    const Atom type = property_type_for(target);
    if (entry->data.size() > largest_property) {
      XSelectInput(display, requestor, PropertyChangeMask);
      const long size = static_cast<long>(entry->data.size());
      XChangeProperty(display, requestor, property, incr, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
      outgoing.push_back({requestor, property, type, entry->data, 0});
    } else {
      XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(entry->data.data()), static_cast<int>(entry->data.size()));
    }
    return true;
  }

  // MULTIPLE: the requestor's property lists (target, property) pairs; each is answered as a request of its own,
  // and a pair we cannot answer gets None as its property.
  bool put_each(const Held& held, Window requestor, Atom pairs_property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x->display(), requestor, pairs_property, 0, kMaxMultiplePairs * 2, False,
                                          AnyPropertyType, &type, &format, &items, &remaining, &data);
    if (x->take_error() || status != Success || data == nullptr || format != 32) {
      if (data != nullptr) XFree(data);
      return false;
    }
    std::vector<Atom> pairs(reinterpret_cast<const Atom*>(data), reinterpret_cast<const Atom*>(data) + items / 2 * 2);
    XFree(data);
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
      const bool meta = pairs[i] == multiple;  // no nesting
      if (pairs[i + 1] == None || meta || !put(held, requestor, pairs[i], pairs[i + 1])) pairs[i + 1] = None;
    }
    XChangeProperty(x->display(), requestor, pairs_property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    return true;
  }

  // At exit, while we own the clipboard and a clipboard manager runs, the manager is asked to keep a copy of the
  // content, so that what we pasted or gave back outlives the program. It reads the content from us while we wait.
  void hand_over() {
    if (!owned) return;
    Display* display = x->display();
    const Atom manager = x->atom("CLIPBOARD_MANAGER");
    if (XGetSelectionOwner(display, manager) == None) return;
    std::vector<Atom> saved;
    for (const auto& entry : content) saved.push_back(x->atom(entry.type.c_str()));
    XChangeProperty(display, window, transfer, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(saved.data()), static_cast<int>(saved.size()));
    XConvertSelection(display, manager, x->atom("SAVE_TARGETS"), transfer, window, CurrentTime);
    static_cast<void>(wait_for(
        [&](const XEvent& e) {
          return e.type == SelectionNotify && e.xselection.requestor == window && e.xselection.selection == manager;
        },
        Clock::now() + limits.hand_over));
    static_cast<void>(x->take_error());
  }

  const PasteboardEntry* stored(const std::vector<PasteboardEntry>& held, Atom target) const {
    for (const auto& entry : held) {
      if (x->atom(entry.type.c_str()) == target) return &entry;
    }
    return nullptr;
  }

  void continue_transfer(Window requestor, Atom property) {
    for (auto it = outgoing.begin(); it != outgoing.end(); ++it) {
      if (it->requestor != requestor || it->property != property) continue;
      const std::size_t piece = std::min(kIncrPiece, it->data.size() - it->offset);
      XChangeProperty(x->display(), requestor, property, it->type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(it->data.data() + it->offset), static_cast<int>(piece));
      const bool finished = piece == 0;
      it->offset += piece;
      if (finished) outgoing.erase(it);
      static_cast<void>(x->take_error());
      return;
    }
  }

  // The server's time now, for taking the selection (a zero-length append to our own window reports it).
  Time server_time() {
    const Atom marker = x->atom(kTimestampProperty);
    XChangeProperty(x->display(), window, marker, XA_STRING, 8, PropModeAppend, nullptr, 0);
    const auto event = wait_for(
        [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == marker;
        },
        Clock::now() + limits.conversion);
    return event ? event->xproperty.time : CurrentTime;
  }

  Result<void, std::string> own(std::vector<PasteboardEntry> entries) {
    Display* display = x->display();
    if (entries.empty()) {
      if (owned) XSetSelectionOwner(display, clipboard, None, owned_at);
      static_cast<void>(x->take_error());  // also sends the request now
      owned = false;
      content.clear();
      ++changes;
      return {};
    }
    const Time now = server_time();
    XSetSelectionOwner(display, clipboard, window, now);
    if (XGetSelectionOwner(display, clipboard) != window || x->take_error()) {
      return err(std::string("another program holds on to the clipboard"));
    }
    content = std::move(entries);
    owned = true;
    owned_at = now;
    outgoing.clear();
    ++changes;
    return {};
  }

  // Takes the primary selection with the text; the clipboard is left as it is.
  Result<void, std::string> own_primary(std::string_view text) {
    const Time now = server_time();
    XSetSelectionOwner(x->display(), XA_PRIMARY, window, now);
    if (XGetSelectionOwner(x->display(), XA_PRIMARY) != window || x->take_error()) {
      return err(std::string("another program holds on to the primary selection"));
    }
    primary_content = platform::text_targets(text);
    primary_at = now;
    return {};
  }

  // Converts the selection to `target` and reads the answer, following INCR; at most max_bytes + 1 bytes are kept.
  // Only the answer to this request counts: one for another target, or written into the property of a request
  // given up before, is a slow owner's late answer to an earlier conversion, not this one's data.
  std::optional<std::string> convert(Atom target, std::size_t max_bytes) {
    Display* display = x->display();
    XDeleteProperty(display, window, transfer);
    XConvertSelection(display, clipboard, target, transfer, window, CurrentTime);
    const auto notified = wait_for(
        [&](const XEvent& e) {
          return e.type == SelectionNotify && e.xselection.requestor == window && e.xselection.selection == clipboard &&
                 e.xselection.target == target && (e.xselection.property == transfer || e.xselection.property == None);
        },
        Clock::now() + limits.conversion);
    if (!notified) {
      abandon_transfer();  // the owner may still answer into this property
      return std::nullopt;
    }
    if (notified->xselection.property == None) return std::nullopt;
    auto first = take_property();
    if (!first) return std::nullopt;
    if (first->type != incr) return std::move(first->data);
    std::string data;
    for (;;) {
      const auto arrived = wait_for(
          [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == transfer &&
                   e.xproperty.state == PropertyNewValue;
          },
          Clock::now() + limits.conversion);
      auto piece = arrived ? take_property() : std::nullopt;
      if (!piece) {
        abandon_transfer();
        return std::nullopt;
      }
      if (piece->data.empty()) return data;
      data += piece->data;
      if (data.size() > max_bytes) {
        abandon_transfer();
        return data;  // the caller sees it is too large
      }
    }
  }

  // An owner goes on with an INCR transfer each time the property is deleted, and a slow one answers a request we
  // stopped waiting for, so either would write into the next conversion: later conversions use a property of their
  // own.
  void abandon_transfer() {
    ++abandoned_transfers;
    transfer = x->atom(fmt::format("{}_{}", kTransferProperty, abandoned_transfers).c_str());
  }

  struct Property {
    Atom type = None;
    std::string data;
  };

  // Reads and deletes our transfer property whole (8-bit data as bytes, 32-bit items as 4-byte words).
  std::optional<Property> take_property() {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x->display(), window, transfer, 0, 0x1fffffff, True, AnyPropertyType, &type,
                                          &format, &items, &remaining, &data);
    Property property{type, {}};
    if (data != nullptr) {
      if (format == 8) {
        property.data.assign(reinterpret_cast<const char*>(data), items);
      } else if (format == 32) {
        for (unsigned long i = 0; i < items; ++i) {
          const auto word = static_cast<std::uint32_t>(reinterpret_cast<const long*>(data)[i]);
          property.data.append(reinterpret_cast<const char*>(&word), 4);
        }
      }
      XFree(data);
    }
    if (x->take_error() || status != Success) return std::nullopt;
    return property;
  }

  // None when an owner is there but does not say what it offers in time.
  std::optional<std::vector<std::string>> other_owners_targets() {
    if (XGetSelectionOwner(x->display(), clipboard) == None) return std::vector<std::string>{};
    const auto answer = convert(targets, 64 * 1024);
    if (!answer) return std::nullopt;
    std::vector<std::string> names;
    for (std::size_t at = 0; at + 4 <= answer->size(); at += 4) {
      std::uint32_t atom = 0;
      std::memcpy(&atom, answer->data() + at, 4);
      if (atom == None) continue;
      char* name = XGetAtomName(x->display(), atom);
      if (x->take_error() || name == nullptr) continue;
      const std::string text(name);
      XFree(name);
      if (std::find(kMetaTargets.begin(), kMetaTargets.end(), text) != kMetaTargets.end()) continue;
      if (std::find(names.begin(), names.end(), text) == names.end()) names.push_back(text);
    }
    return names;
  }

  X11ClipboardLimits limits;
  std::optional<X11Connection> x;
  std::string open_error;
  Window window = None;
  Atom clipboard = None, targets = None, timestamp = None, incr = None, multiple = None, transfer = None, utf8 = None;
  std::size_t largest_property = 0;
  // Only touched on the owner's thread.
  std::vector<PasteboardEntry> content;
  bool owned = false;
  Time owned_at = CurrentTime;
  // The primary selection while we own it; empty once another program takes it.
  std::vector<PasteboardEntry> primary_content;
  Time primary_at = CurrentTime;
  std::vector<OutgoingTransfer> outgoing;
  std::uint64_t abandoned_transfers = 0;

  std::atomic<std::uint64_t> changes{0};
  std::atomic<bool> stopping{false};
  int wake = -1;
  std::mutex jobs_mutex;
  std::deque<std::function<void()>> jobs;
  std::thread thread;
};

X11Clipboard::X11Clipboard(X11ClipboardLimits limits) : owner_(std::make_unique<Owner>(limits)) {}

X11Clipboard::~X11Clipboard() = default;

std::optional<std::vector<std::vector<std::string>>> X11Clipboard::item_types() {
  using Items = std::vector<std::vector<std::string>>;
  if (!owner_->x) return Items{};
  return owner_->on_thread([this]() -> std::optional<Items> {
    std::vector<std::string> names;
    if (owner_->owned) {
      for (const auto& entry : owner_->content) names.push_back(entry.type);
    } else if (auto offered = owner_->other_owners_targets()) {
      names = std::move(*offered);
    } else {
      return std::nullopt;
    }
    if (names.empty()) return Items{};
    return Items{std::move(names)};
  });
}

std::optional<std::string> X11Clipboard::read(std::size_t item, const std::string& type, std::size_t max_bytes) {
  if (!owner_->x || item != 0) return std::nullopt;
  return owner_->on_thread([&]() -> std::optional<std::string> {
    if (owner_->owned) {
      for (const auto& entry : owner_->content) {
        if (entry.type == type) return entry.data.substr(0, max_bytes + 1);
      }
      return std::nullopt;
    }
    return owner_->convert(owner_->x->atom(type.c_str()), max_bytes);
  });
}

Result<void, std::string> X11Clipboard::write_items(const std::vector<PasteboardItem>& items) {
  if (!owner_->x) return err(owner_->open_error);
  return owner_->on_thread([&] { return owner_->own(items.empty() ? std::vector<PasteboardEntry>{} : items[0].entries); });
}

Result<void, std::string> X11Clipboard::write_text(std::string_view text) {
  if (!owner_->x) return err(owner_->open_error);
  return owner_->on_thread([&] { return owner_->own(platform::text_targets(text)); });
}

Result<void, std::string> X11Clipboard::write_file(const std::string& path) {
  if (!owner_->x) return err(owner_->open_error);
  return owner_->on_thread([&] { return owner_->own(file_targets(path)); });
}

Result<void, std::string> X11Clipboard::write_primary_text(std::string_view text) {
  if (!owner_->x) return err(owner_->open_error);
  return owner_->on_thread([&] { return owner_->own_primary(text); });
}

std::uint64_t X11Clipboard::change_count() { return owner_->changes.load(); }

}  // namespace voro::platform::linux_adapter
