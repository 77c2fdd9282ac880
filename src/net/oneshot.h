#pragma once
// A one-shot channel between tasks: one side sends at most one value, the other awaits it and may stop waiting
// when its cancel token fires. A sender dropped without sending wakes the receiver with none.
//
//   auto [sender, receiver] = net::make_oneshot<int>();
//   runtime.spawn([sender = std::move(sender)]() mutable -> net::Task<void> { sender.send(42); co_return; });
//   std::optional<int> value = co_await receiver.receive(deadline.token());   // none: cancelled, or no value
//
// The receiver resumes on its own executor. A value sent after the receiver stopped waiting is handed back to
// the sender (try_send), so nothing it owns is lost silently.

#include <functional>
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

namespace detail {

template <class T>
struct OneShotState {
  std::mutex mutex;
  std::optional<T> value;
  bool sender_done = false;     // a value was sent, or the sender is gone
  bool receiver_gone = false;   // the receiver stopped waiting
  std::function<void(std::optional<T>)> waiting;  // the suspended receiver, while it waits
  CancelRegistration stop_waiting;

  // Wakes the waiting receiver with `value`; answers false when nobody waits. Called without the lock.
  bool wake(std::optional<T> value_to_hand) {
    std::function<void(std::optional<T>)> resume;
    CancelRegistration registration;
    {
      std::lock_guard lock(mutex);
      if (!waiting) return false;
      resume = std::move(waiting);
      waiting = nullptr;
      registration = std::move(stop_waiting);
    }
    resume(std::move(value_to_hand));
    return true;  // the registration is dropped here, outside the lock
  }
};

}  // namespace detail

template <class T>
class OneShotSender {
 public:
  explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneShotSender() { close(); }

  // Hands the value over; when the receiver has stopped waiting (or a value was sent already) it comes back.
  std::optional<T> try_send(T value) {
    if (!state_) return value;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_gone || state_->sender_done) return value;
      state_->sender_done = true;
      if (!state_->waiting) {
        state_->value = std::move(value);
        return std::nullopt;
      }
    }
    state_->wake(std::move(value));
    return std::nullopt;
  }

 private:
  // The state is let go of outside its lock: the last holder's release frees the mutex too.
  void close() {
    if (!state_) return;
    const auto state = std::move(state_);
    bool was_sending = false;
    {
      std::lock_guard lock(state->mutex);
      was_sending = !state->sender_done;
      state->sender_done = true;
    }
    if (was_sending) state->wake(std::nullopt);
  }

  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
class OneShotReceiver {
 public:
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}

  // The sent value; none when the sender ended without sending or `cancel` fired first. Await it once.
  Task<std::optional<T>> receive(CancelToken cancel = {}) {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(std::optional<T>)>(
        [state = state_, cancel = std::move(cancel)](auto handler) {
          auto resume = park(std::move(handler));
          {
            std::unique_lock lock(state->mutex);
            if (state->sender_done) {
              std::optional<T> value = std::move(state->value);
              state->value.reset();
              lock.unlock();
              resume(std::move(value));
              return;
            }
            state->waiting = resume;
          }
          CancelRegistration registration = cancel.on_cancel([weak = std::weak_ptr(state)] {
            auto alive = weak.lock();
            if (!alive) return;
            {
              std::lock_guard lock(alive->mutex);
              alive->receiver_gone = true;
            }
            alive->wake(std::nullopt);
          });
          std::lock_guard lock(state->mutex);
          // Kept while the receiver waits; once it has been woken the registration is dropped on return.
          if (state->waiting) std::swap(state->stop_waiting, registration);
        },
        boost::asio::use_awaitable);
  }

 private:
  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_oneshot() {
  auto state = std::make_shared<detail::OneShotState<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace voro::net
