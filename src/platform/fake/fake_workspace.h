#pragma once
// Applications that a test puts in front by hand, with icons it chooses and a record of what was asked.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/workspace.h"

namespace voro::platform::fake {

class FakeWorkspace final : public Workspace {
 public:
  void set_frontmost(std::optional<RunningApplication> application) {
    std::lock_guard lock(mutex_);
    frontmost_ = std::move(application);
  }
  // activate() answers this; an accepted activation of a known application brings it to the front.
  void set_activation_accepted(bool accepted) {
    std::lock_guard lock(mutex_);
    accept_ = accepted;
  }
  void add_application(RunningApplication application) {
    std::lock_guard lock(mutex_);
    running_.push_back(std::move(application));
  }
  void set_icon(const std::string& bundle_id, AppIcon icon) {
    std::lock_guard lock(mutex_);
    icons_[bundle_id] = std::move(icon);
  }
  std::vector<std::string> activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
  }
  int icon_renders() const {
    std::lock_guard lock(mutex_);
    return icon_renders_;
  }

  std::optional<RunningApplication> frontmost_application() override {
    std::lock_guard lock(mutex_);
    return frontmost_;
  }
  bool activate(const std::string& bundle_id) override {
    std::lock_guard lock(mutex_);
    activations_.push_back(bundle_id);
    for (const auto& application : running_) {
      if (application.bundle_id != bundle_id) continue;
      if (accept_) frontmost_ = application;
      return accept_;
    }
    return false;
  }
  AppIcon icon(const RunningApplication& application) override {
    std::lock_guard lock(mutex_);
    ++icon_renders_;
    const auto found = icons_.find(application.bundle_id);
    return found != icons_.end() ? found->second : AppIcon{};
  }

 private:
  mutable std::mutex mutex_;
  std::optional<RunningApplication> frontmost_;
  std::vector<RunningApplication> running_;
  std::map<std::string, AppIcon> icons_;
  std::vector<std::string> activations_;
  bool accept_ = true;
  int icon_renders_ = 0;
};

}  // namespace voro::platform::fake
