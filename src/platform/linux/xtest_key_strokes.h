#pragma once
// Key presses sent through the XTest extension on a connection of our own, so any thread may press keys without
// touching the toolkit's connection. A character is typed by the key that carries it in the current keymap,
// with Shift added when it sits on the shifted level. Modifier keys the user holds at that moment are lifted around
// the press and put back after it.

#include <mutex>

#include "platform/desktop_actions.h"

struct _XDisplay;

namespace voro::platform::linux_adapter {

class XTestKeyStrokes final : public KeyStrokes {
 public:
  XTestKeyStrokes() = default;
  ~XTestKeyStrokes() override;
  XTestKeyStrokes(const XTestKeyStrokes&) = delete;
  XTestKeyStrokes& operator=(const XTestKeyStrokes&) = delete;

  // Without a display or the XTest extension: "could not create keyboard event source".
  Result<void, KeyFailure> press(Key key, KeyModifiers modifiers) override;

 private:
  _XDisplay* connection();  // opened on first use, kept afterwards

  std::mutex mutex_;
  _XDisplay* display_ = nullptr;
};

}  // namespace voro::platform::linux_adapter
