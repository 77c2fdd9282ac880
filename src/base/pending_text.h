#pragma once
// A hand-over slot for one value: set by one command, taken (read and emptied) by another.

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace voro {

template <class T>
class PendingValue {
 public:
  // Replaces whatever the slot held.
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    value_.reset();
  }
  // The current value (none when empty); the slot is empty afterwards.
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
};

using PendingText = PendingValue<std::string>;

}  // namespace voro
