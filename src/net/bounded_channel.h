#pragma once
// A bounded channel from many senders to one receiver: the live call's outbound queue. Senders are tasks
// (send) or capture threads (send_blocking), which wait while the channel is full; the receiver is one task.
//
//   auto [sender, receiver] = net::make_bounded_channel<Item>(64);
//   sender.send_blocking(item);                        // a capture thread; false once the receiver is gone
//   std::optional<Item> next = co_await receiver.receive();   // none once every sender is gone and all is read
//
// The channel is closed for the receiver when the last sender is gone and every item was read. When the
// receiver goes, queued items are dropped and every sender fails at once, also one that is waiting for room.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "net/runtime.h"
#include "net/wakeup.h"

namespace voro::net {

enum class TrySend : std::uint8_t { kSent, kFull, kClosed };

namespace detail {

template <class T>
struct ChannelState {
  explicit ChannelState(std::size_t limit) : capacity(limit) {}

  std::mutex mutex;
  std::condition_variable changed;  // wakes blocking senders
  std::deque<T> items;
  const std::size_t capacity;
  std::size_t senders = 1;
  bool receiver_gone = false;
  std::function<void()> receiver_waiting;                // the suspended receiver
  std::function<void()> receiver_watch;                  // told of every new item and of the close
  std::deque<std::function<void()>> senders_waiting;     // suspended task senders, oldest first

  // Called with the lock held; the wake-ups run after it is released.
  void wake_receiver(std::vector<std::function<void()>>& wake) {
    if (receiver_waiting) wake.push_back(std::exchange(receiver_waiting, nullptr));
    if (receiver_watch) wake.push_back(receiver_watch);
  }
  std::vector<std::function<void()>> take_wakeups(bool all_senders) {
    std::vector<std::function<void()>> wake;
    while (!senders_waiting.empty() && (all_senders || items.size() < capacity)) {
      wake.push_back(std::move(senders_waiting.front()));
      senders_waiting.pop_front();
      if (!all_senders) break;
    }
    changed.notify_all();
    return wake;
  }
};

inline void run_all(std::vector<std::function<void()>>& wakeups) {
  for (auto& wake : wakeups) wake();
}

}  // namespace detail

template <class T>
class ChannelSender {
 public:
  explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  ChannelSender(const ChannelSender& other) : state_(other.state_) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  ChannelSender& operator=(const ChannelSender&) = delete;
  ChannelSender(ChannelSender&&) noexcept = default;
  ChannelSender& operator=(ChannelSender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~ChannelSender() { release(); }

  TrySend try_send(T& item) {
    std::vector<std::function<void()>> wakeups;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_gone) return TrySend::kClosed;
      if (state_->items.size() >= state_->capacity) return TrySend::kFull;
      state_->items.push_back(std::move(item));
      state_->wake_receiver(wakeups);
    }
    detail::run_all(wakeups);
    return TrySend::kSent;
  }

  // Waits on the calling thread while the channel is full; false when the receiver is gone.
  bool send_blocking(T item) {
    std::vector<std::function<void()>> wakeups;
    {
      std::unique_lock lock(state_->mutex);
      state_->changed.wait(lock, [&] {
        return state_->receiver_gone || state_->items.size() < state_->capacity;
      });
      if (state_->receiver_gone) return false;
      state_->items.push_back(std::move(item));
      state_->wake_receiver(wakeups);
    }
    detail::run_all(wakeups);
    return true;
  }

  // Suspends the task while the channel is full; false when the receiver is gone.
  Task<bool> send(T item) {
    for (;;) {
      const TrySend outcome = try_send(item);
      if (outcome != TrySend::kFull) co_return outcome == TrySend::kSent;
      co_await room_or_no_receiver();
    }
  }

 private:
  // Not a coroutine: the initiating lambda owns a reference to the state, and a temporary built inside a co_await
  // operand is destroyed twice by GCC 12 (see net/runtime.h).
  Task<void> room_or_no_receiver() {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
        [state = state_](auto handler) {
          auto resume = detail::resume_on_own_executor(std::move(handler));
          {
            std::lock_guard lock(state->mutex);
            if (!state->receiver_gone && state->items.size() >= state->capacity) {
              state->senders_waiting.push_back(std::move(resume));
              return;
            }
          }
          resume();  // room appeared (or the receiver went) meanwhile: try again at once
        },
        boost::asio::use_awaitable);
  }

  // The last sender gone closes the channel for the receiver.
  void release() {
    if (!state_) return;
    std::vector<std::function<void()>> wakeups;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) state_->wake_receiver(wakeups);
    }
    state_.reset();
    detail::run_all(wakeups);
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class ChannelReceiver {
 public:
  explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&&) = delete;
  ChannelReceiver(const ChannelReceiver&) = delete;
  ~ChannelReceiver() {
    if (!state_) return;
    std::vector<std::function<void()>> wakeups;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_gone = true;
      dropped.swap(state_->items);
      wakeups = state_->take_wakeups(true);
    }
    detail::run_all(wakeups);
  }

  // The next item at once: none when the channel is empty for now (or closed).
  std::optional<T> try_receive() {
    std::vector<std::function<void()>> wakeups;
    std::optional<T> item;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->items.empty()) return std::nullopt;
      item = std::move(state_->items.front());
      state_->items.pop_front();
      wakeups = state_->take_wakeups(false);
    }
    detail::run_all(wakeups);
    return item;
  }

  // Whether every sender is gone and every item was read.
  bool closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 && state_->items.empty();
  }

  // Calls `notify` (from the sending thread, without the channel's lock) after every new item and when the last
  // sender goes, for a receiver that waits on several sources at once.
  void watch(std::function<void()> notify) {
    std::lock_guard lock(state_->mutex);
    state_->receiver_watch = std::move(notify);
  }

  // The next item, waiting for one; none once the channel is closed. One receive at a time.
  Task<std::optional<T>> receive() {
    for (;;) {
      if (auto item = try_receive()) co_return item;
      if (closed()) co_return std::nullopt;
      co_await item_or_closed();
    }
  }

 private:
  // Not a coroutine, for the reason given at ChannelSender::room_or_no_receiver.
  Task<void> item_or_closed() {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
        [state = state_](auto handler) {
          auto resume = detail::resume_on_own_executor(std::move(handler));
          {
            std::lock_guard lock(state->mutex);
            if (state->items.empty() && state->senders > 0) {
              state->receiver_waiting = std::move(resume);
              return;
            }
          }
          resume();
        },
        boost::asio::use_awaitable);
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_bounded_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace voro::net
