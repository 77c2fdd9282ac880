#pragma once
// A shared object that one thread may replace while other threads use it: every use takes its own reference, so
// the object a use began with lives until that use ends, whatever was put in its place meanwhile.

#include <memory>
#include <mutex>

namespace voro {

template <class T>
class SharedSlot {
 public:
  SharedSlot() = default;
  SharedSlot(std::shared_ptr<T> value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  SharedSlot(const SharedSlot&) = delete;
  SharedSlot& operator=(const SharedSlot&) = delete;

  // The old object is let go of outside the lock: its destructor may use the slot.
  SharedSlot& operator=(std::shared_ptr<T> value) {
    {
      std::lock_guard lock(mutex_);
      value_.swap(value);
    }
    return *this;
  }
  void reset() { *this = nullptr; }

  // A reference of the caller's own, to test and then use: the slot itself may be emptied between the two.
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  // `slot->call()` holds its reference until the end of the whole expression.
  std::shared_ptr<T> operator->() const { return get(); }

 private:
  // A lock rather than std::atomic<std::shared_ptr>: this library's atomic one hands its lock back without the
  // ordering a thread checker can follow.
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace voro
