#pragma once
// A desktop whose application notices the test sends.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/app_activity.h"

namespace voro::platform::fake {

class FakeAppActivityWatcher final : public AppActivityWatcher {
 public:
  // When set, start fails with this text.
  std::optional<std::string> failure;

  Result<void, std::string> start(std::function<void(const AppNotice&)> on_notice) override {
    if (failure) return err(*failure);
    std::lock_guard lock(mutex_);
    on_notice_ = std::move(on_notice);
    return {};
  }
  // What the desktop reports; nothing before start.
  void report(AppNotice::Kind kind, std::string bundle_id) {
    std::function<void(const AppNotice&)> handler;
    {
      std::lock_guard lock(mutex_);
      handler = on_notice_;
    }
    if (handler) handler(AppNotice{kind, std::move(bundle_id)});
  }

 private:
  std::mutex mutex_;
  std::function<void(const AppNotice&)> on_notice_;
};

}  // namespace voro::platform::fake
