#pragma once
// An event sink that keeps what was sent and can be told to fail.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "services/event_sink.h"

namespace voro::services::testing {

class RecordingEvents final : public EventSink {
 public:
  Result<void, std::string> emit(std::string_view name, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    if (failing_) return err(std::string("event channel closed"));
    sent_.emplace_back(std::string(name), payload);
    return {};
  }
  void fail() {
    std::lock_guard lock(mutex_);
    failing_ = true;
  }
  std::vector<std::pair<std::string, nlohmann::json>> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }

 private:
  mutable std::mutex mutex_;
  bool failing_ = false;
  std::vector<std::pair<std::string, nlohmann::json>> sent_;
};

}  // namespace voro::services::testing
