#include "net/runtime.h"

#include <atomic>
#include <future>
#include <thread>

#include <boost/asio/this_coro.hpp>

#include "base/log.h"
#include "net/parked.h"
#include "net/timer_queue.h"

namespace voro::net {
namespace {
constexpr std::string_view kRuntimeLogTarget = "voro_desktop_lib::runtime";
}

TimerHandle::TimerHandle(TimerHandle&& other) noexcept
    : queue_(std::move(other.queue_)), id_(std::exchange(other.id_, 0)) {}

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
  if (this != &other) {
    cancel();
    queue_ = std::move(other.queue_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void TimerHandle::cancel() {
  if (id_ == 0) return;
  if (const auto queue = queue_.lock()) queue->remove(id_);
  id_ = 0;
}

Runtime::Runtime(RuntimeOptions options)
    : clock_(options.clock != nullptr ? options.clock : &system_clock()),
      blocking_teardown_limit_(options.blocking_teardown_limit),
      core_(std::make_shared<Core>(std::max<std::size_t>(options.blocking_threads, 1))),
      io_(core_->io),
      work_(boost::asio::make_work_guard(io_)),
      timers_(std::make_shared<TimerQueue>(*clock_, io_)) {
  const std::size_t count = std::max<std::size_t>(options.io_threads, 1);
  threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    threads_.emplace_back([this] {
      // A handler that throws must not take the thread (and with it the process) down.
      for (;;) {
        try {
          io_.run();
          return;
        } catch (const std::exception& failure) {
          log::error(kRuntimeLogTarget, "runtime handler failed", {{"error", failure.what()}});
        } catch (...) {
          log::error(kRuntimeLogTarget, "runtime handler failed", {{"error", "unknown exception"}});
        }
      }
    });
  }
}

Runtime::~Runtime() {
  work_.reset();
  io_.stop();
  for (auto& thread : threads_) thread.join();
  finish_blocking_calls();
  timers_.reset();
}

void Runtime::finish_blocking_calls() {
  auto joined = std::make_shared<std::promise<void>>();
  auto all_returned = joined->get_future();
  std::thread joiner([core = core_, joined] {
    core->blocking.join();
    joined->set_value();
  });
  if (all_returned.wait_for(blocking_teardown_limit_) == std::future_status::ready) {
    joiner.join();
    return;
  }
  // The pool's threads still run the calls that never returned; calls not yet started never start. The joiner
  // keeps the core, and frees it once the last of those calls returns.
  core_->blocking.stop();
  joiner.detach();
  log::warn(kRuntimeLogTarget, "blocking calls left running at exit");
}

void Runtime::post(std::function<void()> fn) {
  boost::asio::post(io_, [fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
      log_task_failure(std::current_exception());
    }
  });
}

void Runtime::log_task_failure(std::exception_ptr failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    log::error(kRuntimeLogTarget, "task failed", {{"error", error.what()}});
  } catch (...) {
    log::error(kRuntimeLogTarget, "task failed", {{"error", "unknown exception"}});
  }
}

namespace {

// One sleeping coroutine: whichever of the timer and the cancellation comes first resumes it, exactly once. Only
// the timer entry owns it, so it never keeps the sleeping coroutine alive past the runtime.
struct Sleeper {
  void finish(bool slept) {
    if (done.exchange(true)) return;
    auto wake = std::move(resume);
    wake(slept);
  }
  std::function<void(bool)> resume;
  std::atomic<bool> done{false};
};

}  // namespace

Task<bool> Runtime::sleep_for(std::chrono::steady_clock::duration duration, CancelToken cancel) {
  TimerHandle timer;
  // Declared after the timer so it goes first: its destructor waits for a callback running on another thread.
  CancelRegistration on_cancel;
  const bool slept = co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(bool)>(
      [&](auto handler) {
        auto sleeper = std::make_shared<Sleeper>();
        sleeper->resume = park(std::move(handler));
        timer = TimerHandle(timers_, timers_->add(duration, [sleeper] { sleeper->finish(true); }));
        on_cancel = cancel.on_cancel([weak = std::weak_ptr<Sleeper>(sleeper)] {
          if (const auto self = weak.lock()) self->finish(false);
        });
      },
      boost::asio::use_awaitable);
  co_return slept;
}

TimerHandle Runtime::call_after(std::chrono::steady_clock::duration duration, std::function<void()> fn) {
  return TimerHandle(timers_, timers_->add(duration, [this, fn = std::move(fn)] { post(fn); }));
}

Deadline Runtime::deadline_after(std::chrono::steady_clock::duration duration, const CancelToken& parent) {
  auto source = std::make_shared<CancelSource>(parent);
  TimerHandle timer(timers_, timers_->add(duration, [weak = std::weak_ptr<CancelSource>(source)] {
    if (const auto fired = weak.lock()) fired->cancel(CancelReason::DeadlineExceeded);
  }));
  return Deadline(std::move(source), std::move(timer));
}

void Runtime::check_timers() { timers_->fire_due(); }

std::size_t Runtime::pending_timers() const { return timers_->size(); }

}  // namespace voro::net
