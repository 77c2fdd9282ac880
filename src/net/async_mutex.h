#pragma once
// A mutex for tasks: waiting for it suspends the task instead of blocking its thread, waiters are served in the
// order they came, and the guard can be moved to another task, which then releases it. A waiter whose cancel
// token fires stops waiting and is skipped when its turn comes.
//
//   auto lock = std::make_shared<net::AsyncMutex>();
//   std::optional<net::AsyncMutex::Guard> guard = co_await lock->lock(deadline.token());   // none: gave up
//   runtime.spawn([guard = std::move(*guard)]() mutable -> net::Task<void> { ...; co_return; });  // released there
//
// The mutex must be held by a shared_ptr (guards keep it alive). Tasks still waiting when their runtime is
// destroyed are destroyed without resuming; a turn handed to one of them afterwards passes to the next waiter.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "net/cancel.h"
#include "net/oneshot.h"
#include "net/runtime.h"

namespace voro::net {

class AsyncMutex : public std::enable_shared_from_this<AsyncMutex> {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : owner_(std::move(other.owner_)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        owner_ = std::move(other.owner_);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }

    // Lets the next waiter in now.
    void release() {
      if (auto owner = std::move(owner_)) owner->unlock();
    }

   private:
    friend class AsyncMutex;
    explicit Guard(std::shared_ptr<AsyncMutex> owner) : owner_(std::move(owner)) {}
    // Gives up ownership without unlocking: the mutex stays locked for the next holder.
    void disarm() { owner_.reset(); }

    std::shared_ptr<AsyncMutex> owner_;
  };

  // The guard once the mutex is ours; none when `cancel` fired first.
  Task<std::optional<Guard>> lock(CancelToken cancel = {}) {
    std::optional<OneShotReceiver<Guard>> turn;
    {
      std::lock_guard state(mutex_);
      if (!locked_) {
        locked_ = true;
      } else {
        auto [sender, receiver] = make_oneshot<Guard>();
        waiters_.push_back(std::move(sender));
        turn.emplace(std::move(receiver));
      }
    }
    if (!turn) co_return Guard(shared_from_this());
    co_return co_await turn->receive(std::move(cancel));
  }

  bool locked() const {
    std::lock_guard state(mutex_);
    return locked_;
  }

 private:
  // Hands the mutex to the first waiter that still waits, or leaves it free.
  void unlock() {
    for (;;) {
      std::optional<OneShotSender<Guard>> next;
      {
        std::lock_guard state(mutex_);
        if (waiters_.empty()) {
          locked_ = false;
          return;
        }
        next.emplace(std::move(waiters_.front()));
        waiters_.pop_front();
      }
      auto refused = next->try_send(Guard(shared_from_this()));
      if (!refused) return;
      refused->disarm();
    }
  }

  mutable std::mutex mutex_;
  bool locked_ = false;
  std::deque<OneShotSender<Guard>> waiters_;
};

}  // namespace voro::net
