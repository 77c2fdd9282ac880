#pragma once
// A bounded queue between threads and tasks: any number of senders, one receiver. `send` suspends the sending task
// while the queue is full; `try_send` never waits. The receiver's `receive` suspends until an item comes, every
// sender is gone and the queue is drained (Closed), or its cancel token fires (Cancelled; no item is lost then).
// When the receiver closes or goes, the queued items are dropped and every send, waiting or later, fails at once.
//
//   auto [sender, receiver] = net::make_bounded_channel<Item>(64);
//   bool queued = co_await sender.send(item);                   // false: the receiver is gone
//   net::Received<Item> next = co_await receiver.receive(stop.token());
//
// Suspended tasks resume on their own executors.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "net/cancel.h"
#include "net/parked.h"
#include "net/runtime.h"

namespace voro::net {

enum class TrySend : std::uint8_t { Sent, Full, Closed };

template <class T>
struct Received {
  enum class Kind : std::uint8_t { Item, Closed, Cancelled };
  Kind kind = Kind::Closed;
  std::optional<T> item{};
};

namespace detail {

template <class T>
struct ChannelState {
  explicit ChannelState(std::size_t limit) : capacity(limit) {}

  struct WaitingSender {
    T item;
    std::function<void(bool)> resume;
  };

  std::mutex mutex;
  const std::size_t capacity;
  std::deque<T> items;
  std::deque<WaitingSender> waiting_senders;
  std::size_t senders = 0;
  bool receiver_closed = false;
  std::function<void(Received<T>)> waiting_receiver;
  CancelRegistration stop_waiting;

  // Moves the first waiting sender's item into the queue; answers its resume, to be called without the lock.
  std::function<void(bool)> admit_waiting_sender() {
    if (waiting_senders.empty() || items.size() >= capacity) return {};
    WaitingSender next = std::move(waiting_senders.front());
    waiting_senders.pop_front();
    items.push_back(std::move(next.item));
    return std::move(next.resume);
  }
};

}  // namespace detail

template <class T>
class ChannelSender {
 public:
  explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  ChannelSender(const ChannelSender& other) : ChannelSender(other.state_) {}
  ChannelSender(ChannelSender&& other) noexcept = default;
  ChannelSender& operator=(ChannelSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~ChannelSender() { release(); }

  // Queues the item, waiting while the queue is full; false when the receiver is gone (the item is dropped).
  Task<bool> send(T item) {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(bool)>(
        [state = state_, item = std::move(item)](auto handler) mutable {
          auto resume = park(std::move(handler));
          std::function<void(Received<T>)> receiver;
          {
            std::lock_guard lock(state->mutex);
            if (state->receiver_closed) {
              resume(false);
              return;
            }
            if (state->items.size() >= state->capacity) {
              state->waiting_senders.push_back({std::move(item), resume});
              return;
            }
            state->items.push_back(std::move(item));
            receiver = take_receiver(*state);
          }
          if (receiver) hand_over(state, std::move(receiver));
          resume(true);
        },
        boost::asio::use_awaitable);
  }

  // For a thread outside the runtime (a capture callback): queues the item, blocking the thread while the queue
  // is full; false when the receiver is gone.
  bool send_blocking(T item) {
    std::promise<bool> admitted;
    std::future<bool> outcome = admitted.get_future();
    std::function<void(Received<T>)> receiver;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_closed) return false;
      if (state_->items.size() >= state_->capacity) {
        state_->waiting_senders.push_back({std::move(item), [&admitted](bool ok) { admitted.set_value(ok); }});
      } else {
        state_->items.push_back(std::move(item));
        receiver = take_receiver(*state_);
        admitted.set_value(true);
      }
    }
    if (receiver) hand_over(state_, std::move(receiver));
    return outcome.get();
  }

  // Queues the item only when there is room and the receiver is still there.
  TrySend try_send(T item) {
    std::function<void(Received<T>)> receiver;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_closed) return TrySend::Closed;
      if (state_->items.size() >= state_->capacity) return TrySend::Full;
      state_->items.push_back(std::move(item));
      receiver = take_receiver(*state_);
    }
    if (receiver) hand_over(state_, std::move(receiver));
    return TrySend::Sent;
  }

 private:
  static std::function<void(Received<T>)> take_receiver(detail::ChannelState<T>& state) {
    auto receiver = std::move(state.waiting_receiver);
    state.waiting_receiver = nullptr;
    return receiver;
  }

  // Gives the waiting receiver the next item (or tells it the queue closed); called without the lock.
  static void hand_over(const std::shared_ptr<detail::ChannelState<T>>& state,
                        std::function<void(Received<T>)> receiver) {
    Received<T> next;
    std::function<void(bool)> admitted;
    CancelRegistration registration;
    {
      std::lock_guard lock(state->mutex);
      registration = std::move(state->stop_waiting);
      if (!state->items.empty()) {
        next = {Received<T>::Kind::Item, std::move(state->items.front())};
        state->items.pop_front();
        admitted = state->admit_waiting_sender();
      }
    }
    receiver(std::move(next));
    if (admitted) admitted(true);
  }

  void release() {
    if (!state_) return;
    std::function<void(Received<T>)> receiver;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0 && state_->items.empty()) receiver = take_receiver(*state_);
    }
    if (receiver) hand_over(state_, std::move(receiver));
    state_.reset();
  }

  template <class U>
  friend class ChannelReceiver;
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class ChannelReceiver {
 public:
  explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~ChannelReceiver() { close(); }

  // The next item; Closed once every sender is gone and the queue is empty (or after close()); Cancelled when
  // `cancel` fired first. One receive at a time.
  Task<Received<T>> receive(CancelToken cancel = {}) {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(Received<T>)>(
        [state = state_, cancel = std::move(cancel)](auto handler) {
          auto resume = park(std::move(handler));
          std::function<void(bool)> admitted;
          {
            std::unique_lock lock(state->mutex);
            if (!state->items.empty()) {
              Received<T> next{Received<T>::Kind::Item, std::move(state->items.front())};
              state->items.pop_front();
              admitted = state->admit_waiting_sender();
              lock.unlock();
              resume(std::move(next));
              if (admitted) admitted(true);
              return;
            }
            if (state->senders == 0 || state->receiver_closed) {
              lock.unlock();
              resume(Received<T>{});
              return;
            }
            if (cancel.cancelled()) {
              lock.unlock();
              resume(Received<T>{Received<T>::Kind::Cancelled});
              return;
            }
            state->waiting_receiver = resume;
          }
          CancelRegistration registration = cancel.on_cancel([weak = std::weak_ptr(state)] {
            auto alive = weak.lock();
            if (!alive) return;
            std::function<void(Received<T>)> receiver;
            {
              std::lock_guard lock(alive->mutex);
              receiver = std::move(alive->waiting_receiver);
              alive->waiting_receiver = nullptr;
            }
            if (receiver) receiver(Received<T>{Received<T>::Kind::Cancelled});
          });
          std::lock_guard lock(state->mutex);
          // Kept while the receiver waits; once it has been woken the registration is dropped on return.
          if (state->waiting_receiver) std::swap(state->stop_waiting, registration);
        },
        boost::asio::use_awaitable);
  }

  // Drops the queued items; every waiting and later send fails at once.
  void close() {
    if (!state_) return;
    std::deque<typename detail::ChannelState<T>::WaitingSender> refused;
    std::deque<T> dropped;
    std::function<void(Received<T>)> receiver;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_closed = true;
      refused.swap(state_->waiting_senders);
      dropped.swap(state_->items);
      receiver = std::move(state_->waiting_receiver);
      state_->waiting_receiver = nullptr;
    }
    if (receiver) receiver(Received<T>{});
    for (auto& sender : refused) sender.resume(false);
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_bounded_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace voro::net
