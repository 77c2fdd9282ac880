#include "platform/linux/x11_shortcuts.h"

#include <array>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace voro::platform::linux_adapter {
namespace {

unsigned int x11_modifiers(std::uint8_t modifiers) {
  unsigned int mask = 0;
  if (modifiers & Shortcut::Shift) mask |= ShiftMask;
  if (modifiers & Shortcut::Control) mask |= ControlMask;
  if (modifiers & Shortcut::Alt) mask |= Mod1Mask;
  if (modifiers & Shortcut::Super) mask |= Mod4Mask;
  return mask;
}

// The grab is made once per state of the lock keys, so Caps Lock and Num Lock do not hide the combination.
constexpr std::array<unsigned int, 4> kLockVariants{0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned int kRelevantModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
// How often a held shortcut's key is looked at for its release.
constexpr guint kReleaseWatchMs = 10;

bool key_down(Display* display, KeyCode keycode) {
  std::array<char, 32> keys{};
  XQueryKeymap(display, keys.data());
  return (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

// The keyboards whose auto-repeat of `keycode` is on, each as its device id.
std::vector<XID> keyboards_repeating(Display* display, KeyCode keycode) {
  std::vector<XID> found;
  int count = 0;
  XDeviceInfo* devices = XListInputDevices(display, &count);
  for (int i = 0; i < count; ++i) {
    if (devices[i].use != IsXKeyboard && devices[i].use != IsXExtensionKeyboard) continue;
    XkbDescPtr keyboard = XkbAllocKeyboard();
    keyboard->device_spec = static_cast<unsigned short>(devices[i].id);
    if (XkbGetControls(display, XkbPerKeyRepeatMask, keyboard) == Success && keyboard->ctrls != nullptr &&
        (keyboard->ctrls->per_key_repeat[keycode / 8] & (1 << (keycode % 8))) != 0) {
      found.push_back(devices[i].id);
    }
    XkbFreeKeyboard(keyboard, 0, True);
  }
  if (devices != nullptr) XFreeDeviceList(devices);
  return found;
}

void set_key_repeat(Display* display, XID device, KeyCode keycode, bool on) {
  XkbDescPtr keyboard = XkbAllocKeyboard();
  keyboard->device_spec = static_cast<unsigned short>(device);
  if (XkbGetControls(display, XkbPerKeyRepeatMask, keyboard) == Success && keyboard->ctrls != nullptr) {
    unsigned char& bits = keyboard->ctrls->per_key_repeat[keycode / 8];
    bits = on ? (bits | (1 << (keycode % 8))) : (bits & ~(1 << (keycode % 8)));
    XkbSetControls(display, XkbPerKeyRepeatMask, keyboard);
  }
  XkbFreeKeyboard(keyboard, 0, True);
}

}  // namespace

struct X11Shortcuts::Impl {
  struct Grab {
    Shortcut shortcut;
    KeyCode keycode = 0;
    unsigned int modifiers = 0;
    ShortcutHandler handler;
    bool held = false;
    std::vector<XID> repeat_paused_on{};  // keyboards whose repeat of the key is off while it is held
  };

  Display* display = nullptr;
  Window root = 0;
  std::vector<Grab> grabs;
  bool filtering = false;
  guint release_watch = 0;

  ~Impl() {
    if (release_watch != 0) g_source_remove(release_watch);
    for (auto& grab : grabs) end_hold(grab);
    if (filtering) gdk_window_remove_filter(nullptr, filter, this);
    for (const auto& grab : grabs) ungrab(grab);
  }

  void ungrab(const Grab& grab) const {
    for (const unsigned int lock : kLockVariants) XUngrabKey(display, grab.keycode, grab.modifiers | lock, root);
    XFlush(display);
  }

  void grab_key(const Grab& grab) const {
    for (const unsigned int lock : kLockVariants) {
      XGrabKey(display, grab.keycode, grab.modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
    }
  }

  // While held, the key is grabbed with any modifiers: once the modifier goes up, a repeat would no longer match
  // the shortcut's own grab and would type the key into the focused field. Nor does it repeat while held, on any
  // keyboard (XTest's included): each repeat would activate the key grab again and take the focus from the field
  // for a moment, many times a second. Its repeat comes back with the release.
  void begin_hold(Grab& grab) const {
    grab.held = true;
    XGrabKey(display, grab.keycode, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
    GdkDisplay* gdk_display = gdk_x11_lookup_xdisplay(display);
    // A keyboard that went away meanwhile answers with an error, which must not end the program.
    gdk_x11_display_error_trap_push(gdk_display);
    grab.repeat_paused_on = keyboards_repeating(display, grab.keycode);
    for (const XID keyboard : grab.repeat_paused_on) set_key_repeat(display, keyboard, grab.keycode, false);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    XFlush(display);
  }

  // Ungrabbing any modifiers drops every grab of the key, so the shortcuts on it are grabbed again.
  void end_hold(Grab& grab) const {
    if (!grab.held) return;
    grab.held = false;
    GdkDisplay* gdk_display = gdk_x11_lookup_xdisplay(display);
    gdk_x11_display_error_trap_push(gdk_display);
    for (const XID keyboard : grab.repeat_paused_on) set_key_repeat(display, keyboard, grab.keycode, true);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    grab.repeat_paused_on.clear();
    XUngrabKey(display, grab.keycode, AnyModifier, root);
    for (const auto& other : grabs) {
      if (other.keycode == grab.keycode) grab_key(other);
    }
    XFlush(display);
  }

  // Reports the release of a held shortcut whose key went up while the keyboard was not grabbed (see below).
  static gboolean watch_releases(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    for (auto& grab : self->grabs) {
      if (!grab.held || key_down(self->display, grab.keycode)) continue;
      self->end_hold(grab);
      const ShortcutHandler handler = grab.handler;  // the handler may unregister its own shortcut
      handler(ShortcutState::Released);
      return G_SOURCE_CONTINUE;
    }
    for (const auto& grab : self->grabs) {
      if (grab.held) return G_SOURCE_CONTINUE;
    }
    self->release_watch = 0;
    return G_SOURCE_REMOVE;
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    const XKeyEvent& key = event->xkey;
    if (key.window != self->root) return GDK_FILTER_CONTINUE;
    for (auto& grab : self->grabs) {
      if (grab.keycode != key.keycode) continue;
      if (event->type == KeyPress) {
        // The press turned the key grab into a grab of the whole keyboard. It ends at once: while another
        // program holds the keyboard, toolkits count their windows as unfocused, so the field a held shortcut
        // is about (dictation's target) would lose its focus for as long as the key is down. The release then
        // goes to the focused window, so it is watched for here instead.
        XUngrabKeyboard(self->display, key.time);
        XFlush(self->display);
        // A press while held is the keyboard repeating; the release ends the hold whatever modifiers are left.
        if (grab.held || (key.state & kRelevantModifiers) != grab.modifiers) continue;
        self->begin_hold(grab);
        if (self->release_watch == 0) self->release_watch = g_timeout_add(kReleaseWatchMs, watch_releases, self);
        grab.handler(ShortcutState::Pressed);
      } else if (grab.held) {
        self->end_hold(grab);
        grab.handler(ShortcutState::Released);
      }
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }
};

X11Shortcuts::X11Shortcuts() : impl_(std::make_unique<Impl>()) {}
X11Shortcuts::~X11Shortcuts() = default;

Result<void, std::string> X11Shortcuts::register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) {
  if (is_registered(shortcut)) return err(fmt::format("shortcut {} is already registered", shortcut.key));
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
    return err(std::string("global shortcuts need an X11 session"));
  }
  Impl& impl = *impl_;
  if (impl.display == nullptr) {
    impl.display = GDK_DISPLAY_XDISPLAY(gdk_display);
    impl.root = DefaultRootWindow(impl.display);
    // Held keys repeat as presses only, so a release really is the key going up.
    XkbSetDetectableAutoRepeat(impl.display, True, nullptr);
  }
  const KeySym keysym = XStringToKeysym(shortcut.key.c_str());
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(impl.display, keysym);
  if (keycode == 0) return err(fmt::format("unknown key {}", shortcut.key));
  const unsigned int modifiers = x11_modifiers(shortcut.modifiers);

  gdk_x11_display_error_trap_push(gdk_display);
  impl.grab_key({shortcut, keycode, modifiers, nullptr});
  XSync(impl.display, False);
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
    Impl::Grab failed{shortcut, keycode, modifiers, nullptr};
    impl.ungrab(failed);
    return err(fmt::format("shortcut {} is taken by another program", shortcut.key));
  }
  if (!impl.filtering) {
    gdk_window_add_filter(nullptr, Impl::filter, &impl);
    impl.filtering = true;
  }
  impl.grabs.push_back({shortcut, keycode, modifiers, std::move(handler)});
  return {};
}

void X11Shortcuts::unregister(const Shortcut& shortcut) {
  auto& grabs = impl_->grabs;
  for (auto it = grabs.begin(); it != grabs.end(); ++it) {
    if (it->shortcut == shortcut) {
      impl_->end_hold(*it);
      impl_->ungrab(*it);
      grabs.erase(it);
      return;
    }
  }
}

bool X11Shortcuts::is_registered(const Shortcut& shortcut) const {
  for (const auto& grab : impl_->grabs) {
    if (grab.shortcut == shortcut) return true;
  }
  return false;
}

}  // namespace voro::platform::linux_adapter
