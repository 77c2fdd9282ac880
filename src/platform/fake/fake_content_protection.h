#pragma once
// Windows whose protection flag tests read back; a label can be made to refuse.

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/content_protection.h"

namespace voro::platform::fake {

class FakeContentProtection final : public ContentProtection {
 public:
  void open(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_.try_emplace(label, false);
  }
  void refuse(const std::string& label) {
    std::lock_guard lock(mutex_);
    refusing_.insert(label);
  }
  bool is_protected(const std::string& label) const {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    return found != windows_.end() && found->second;
  }

  std::vector<std::string> window_labels() override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, flag] : windows_) labels.push_back(label);
    return labels;
  }
  Result<void, std::string> set_content_protected(std::string_view label, bool protect) override {
    std::lock_guard lock(mutex_);
    const std::string key(label);
    if (refusing_.contains(key)) return err(std::string("window refused content protection"));
    windows_[key] = protect;
    return {};
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, bool> windows_;
  std::set<std::string> refusing_;
};

}  // namespace voro::platform::fake
