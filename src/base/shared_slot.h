#pragma once
// A shared object that one thread may replace while other threads use it: every use takes its own reference, so
// the object a use began with lives until that use ends, whatever was put in its place meanwhile.

#include <atomic>
#include <memory>

namespace voro {

template <class T>
class SharedSlot {
 public:
  SharedSlot() = default;
  SharedSlot(std::shared_ptr<T> value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  SharedSlot(const SharedSlot&) = delete;
  SharedSlot& operator=(const SharedSlot&) = delete;

  SharedSlot& operator=(std::shared_ptr<T> value) {
    value_.store(std::move(value));
    return *this;
  }
  void reset() { value_.store(nullptr); }

  // A reference of the caller's own, to test and then use: the slot itself may be emptied between the two.
  std::shared_ptr<T> get() const { return value_.load(); }
  // `slot->call()` holds its reference until the end of the whole expression.
  std::shared_ptr<T> operator->() const { return value_.load(); }

 private:
  std::atomic<std::shared_ptr<T>> value_;
};

}  // namespace voro
