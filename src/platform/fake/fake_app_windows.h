#pragma once
// Windows for tests: a set of labels, a record of every request in order, and requests that fail when told to.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/app_windows.h"

namespace voro::platform::fake {

class FakeAppWindows final : public AppWindows {
 public:
  explicit FakeAppWindows(std::set<std::string, std::less<>> labels = {}) : labels_(std::move(labels)) {}

  // From now on hide and close answer this error (and are still recorded).
  void fail_with(std::string error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
  }
  // "hide buddy", "close chat", ... in the order asked.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  bool has_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return labels_.contains(label);
  }
  Result<void, std::string> hide(std::string_view label) override { return request("hide", label); }
  Result<void, std::string> close(std::string_view label) override {
    auto answer = request("close", label);
    std::lock_guard lock(mutex_);
    if (answer) labels_.erase(std::string(label));
    return answer;
  }

 private:
  Result<void, std::string> request(std::string_view what, std::string_view label) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::string(what) + " " + std::string(label));
    if (!failure_.empty()) return err(failure_);
    return {};
  }

  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> labels_;
  std::vector<std::string> requests_;
  std::string failure_;
};

}  // namespace voro::platform::fake
