#include "platform/linux/xtest_key_strokes.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace voro::platform::linux_adapter {
namespace {

KeySym keysym_of(const Key& key) {
  if (const auto* arrow = std::get_if<ArrowKey>(&key)) {
    switch (*arrow) {
      case ArrowKey::kUp: return XK_Up;
      case ArrowKey::kDown: return XK_Down;
      case ArrowKey::kLeft: return XK_Left;
      case ArrowKey::kRight: return XK_Right;
    }
  }
  if (std::holds_alternative<EditingKey>(key)) return XK_Insert;
  const char32_t c = std::get<char32_t>(key);
  if (c == U'\n' || c == U'\r') return XK_Return;
  if (c == U'\t') return XK_Tab;
  // Latin-1 characters are their own keysyms; every other character has the Unicode keysym range.
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return static_cast<KeySym>(c);
  return static_cast<KeySym>(0x01000000 | c);
}

KeyFailure failed(const char* message) { return {KeyFailure::Kind::kFailed, message}; }

// The modifier keys the user holds right now (the dictation shortcut's Super, a Shift): a shortcut is pressed
// with them lifted, or the application would see Super+Ctrl+V.
std::vector<KeyCode> held_modifier_keys(Display* display) {
  std::vector<KeyCode> held;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return held;
  for (int i = 0; i < 8 * map->max_keypermod; ++i) {
    const KeyCode code = map->modifiermap[i];
    if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) held.push_back(code);
  }
  XFreeModifiermap(map);
  return held;
}

}  // namespace

XTestKeyStrokes::~XTestKeyStrokes() {
  if (display_) XCloseDisplay(display_);
}

_XDisplay* XTestKeyStrokes::connection() {
  if (display_) return display_;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  display_ = display;
  return display_;
}

Result<void, KeyFailure> XTestKeyStrokes::press(Key key, KeyModifiers modifiers) {
  const std::lock_guard lock(mutex_);
  Display* display = connection();
  if (!display) return err(failed("could not create keyboard event source"));

  const KeySym keysym = keysym_of(key);
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0) return err(KeyFailure{KeyFailure::Kind::kNoKey, {}});
  // The shifted level of its key (upper-case letters, most punctuation) needs Shift held as well.
  const bool on_shifted_level = XkbKeycodeToKeysym(display, code, 0, 0) != keysym &&
                                XkbKeycodeToKeysym(display, code, 0, 1) == keysym;

  const std::vector<KeyCode> lifted = held_modifier_keys(display);
  for (const KeyCode code_held : lifted) XTestFakeKeyEvent(display, code_held, False, CurrentTime);
  std::vector<KeyCode> held;
  const auto hold = [&](bool wanted, KeySym modifier) {
    if (!wanted) return true;
    const KeyCode modifier_code = XKeysymToKeycode(display, modifier);
    if (modifier_code == 0 || !XTestFakeKeyEvent(display, modifier_code, True, CurrentTime)) return false;
    held.push_back(modifier_code);
    return true;
  };
  const auto release_held = [&] {
    for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
    for (const KeyCode code_held : lifted) XTestFakeKeyEvent(display, code_held, True, CurrentTime);
    XSync(display, False);
  };

  if (!hold(modifiers.control, XK_Control_L) || !hold(modifiers.alt, XK_Alt_L) ||
      !hold(modifiers.shift || on_shifted_level, XK_Shift_L) || !XTestFakeKeyEvent(display, code, True, CurrentTime)) {
    release_held();
    return err(failed("could not create key-down event"));
  }
  if (!XTestFakeKeyEvent(display, code, False, CurrentTime)) {
    release_held();
    return err(failed("could not create key-up event"));
  }
  release_held();
  return {};
}

}  // namespace voro::platform::linux_adapter
