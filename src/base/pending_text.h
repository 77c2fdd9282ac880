#pragma once
// A hand-over slot for one text: set by one command, taken (read and emptied) by another.

#include <mutex>
#include <optional>
#include <string>

namespace voro {

class PendingText {
 public:
  void set(std::string value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    value_.reset();
  }
  // The current value (none when empty); the slot is empty afterwards.
  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> value_;
};

}  // namespace voro
