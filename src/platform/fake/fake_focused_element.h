#pragma once
// A focused element that a test sets by hand. A test that needs a slow read installs a hook that runs before
// every read (and may block it).

#include <functional>
#include <mutex>
#include <optional>

#include "platform/focused_element.h"

namespace voro::platform::fake {

class FakeFocusedElement final : public FocusedElement {
 public:
  void set(std::optional<FocusFields> fields) {
    std::lock_guard lock(mutex_);
    fields_ = std::move(fields);
  }
  void set_before_read(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    before_read_ = std::move(hook);
  }

  std::optional<FocusFields> read() override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      hook = before_read_;
    }
    if (hook) hook();
    std::lock_guard lock(mutex_);
    return fields_;
  }

 private:
  std::mutex mutex_;
  std::optional<FocusFields> fields_;
  std::function<void()> before_read_;
};

}  // namespace voro::platform::fake
