#pragma once
// A wake-up call for one task that waits on several sources at once: any thread calls notify(), the task awaits
// wait() and then looks at every source again. A notify while nobody waits is kept for the next wait, so none
// is lost between the task's look and its wait.
//
//   auto wake = std::make_shared<net::Wakeup>();
//   channel_receiver.watch([wake] { wake->notify(); });
//   for (;;) { if (auto item = channel_receiver.try_receive()) ...; else co_await wake->wait(); }

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "net/parked.h"
#include "net/runtime.h"

namespace voro::net {

class Wakeup {
 public:
  void notify() {
    std::function<void()> resume;
    {
      std::lock_guard lock(mutex_);
      if (!waiting_) {
        pending_ = true;
        return;
      }
      resume = std::exchange(waiting_, nullptr);
    }
    resume();
  }

  // Returns at once when notified since the last wait. One waiter at a time.
  Task<void> wait() {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
        [this](auto handler) {
          auto resume = park(std::move(handler));
          {
            std::lock_guard lock(mutex_);
            if (!pending_) {
              waiting_ = std::move(resume);
              return;
            }
            pending_ = false;
          }
          resume();
        },
        boost::asio::use_awaitable);
  }

 private:
  std::mutex mutex_;
  bool pending_ = false;
  std::function<void()> waiting_;
};

}  // namespace voro::net
