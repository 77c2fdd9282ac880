#pragma once
// Shortcuts recorded instead of posted. A test may make posting fail, or run a hook at each post to see what the
// focused application would paste (or to act as another program at that moment).

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_events.h"

namespace voro::platform::fake {

class FakeKeyEvents final : public KeyEvents {
 public:
  void fail_with(std::optional<std::string> reason) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reason);
  }
  void set_on_post(std::function<void(EditShortcut)> hook) {
    std::lock_guard lock(mutex_);
    on_post_ = std::move(hook);
  }
  std::vector<EditShortcut> posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }

  Result<void, std::string> post(EditShortcut shortcut) override {
    std::function<void(EditShortcut)> hook;
    {
      std::lock_guard lock(mutex_);
      if (failure_) return err(*failure_);
      posted_.push_back(shortcut);
      hook = on_post_;
    }
    if (hook) hook(shortcut);
    return {};
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  std::function<void(EditShortcut)> on_post_;
  std::vector<EditShortcut> posted_;
};

}  // namespace voro::platform::fake
