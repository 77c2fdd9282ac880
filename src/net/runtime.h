#pragma once
// The asynchronous runtime: one Boost.Asio io_context run by a small pool of threads for network work and C++20
// coroutine tasks, a separate pool for calls that must block (libcurl transfers, file work), and timers measured
// on an injectable Clock so tests move time by hand instead of sleeping.
//
//   voro::net::Runtime runtime;                                    // or Runtime({.clock = &manual_clock})
//   runtime.spawn([&]() -> voro::net::Task<void> {                  // each spawned task runs on its own strand
//     co_await runtime.sleep_for(std::chrono::seconds(1));
//     auto body = co_await runtime.run_blocking([] { return read_big_file(); });
//   });
//   int answer = runtime.block_on([]() -> voro::net::Task<int> { co_return 42; });  // from a non-runtime thread
//   voro::net::Deadline deadline = runtime.deadline_after(std::chrono::seconds(5));  // hand deadline.token() on
//   // Tests with a ManualClock: clock.advance(5s); runtime.check_timers();  -> the deadline fires now.
//
// GCC 12 destroys temporaries built inside a co_await operand twice (a compiler fault): name every argument that
// owns memory before awaiting, e.g. `HttpRequest request{...}; co_await http.send_async(std::move(request));`,
// never `co_await http.send_async({...})`.
//
// A task never lets an exception escape: one that throws is logged and ends. Everything started on the runtime
// ends when the Runtime is destroyed: pending coroutines, also those waiting on a channel, a one-shot, a wake-up or
// a sleep (net/parked.h), are destroyed without resuming; a blocking call that has not returned by then is waited
// for a bounded time, then left behind with its result dropped: when it returns at last, the coroutine that
// awaited it is destroyed without resuming, as the others were.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/clock.h"
#include "net/cancel.h"

namespace voro::net {

template <class T>
using Task = boost::asio::awaitable<T>;
using Executor = boost::asio::any_io_executor;

struct RuntimeOptions {
  std::size_t io_threads = 2;
  std::size_t blocking_threads = 8;
  // Time for timers, sleeps and deadlines; the process's real clock unless a test hands in a ManualClock.
  Clock* clock = nullptr;
  // How long teardown waits for blocking calls still running. One that never returns (a read that waits on a
  // device, a hung file system) is then left behind, so that the program can still quit.
  std::chrono::milliseconds blocking_teardown_limit = std::chrono::seconds(5);
};

class TimerQueue;

// Cancels its timer when destroyed or when cancel() is called; a timer that already ran is unaffected.
class TimerHandle {
 public:
  TimerHandle() = default;
  TimerHandle(std::weak_ptr<TimerQueue> queue, std::uint64_t id) : queue_(std::move(queue)), id_(id) {}
  TimerHandle(TimerHandle&& other) noexcept;
  TimerHandle& operator=(TimerHandle&& other) noexcept;
  TimerHandle(const TimerHandle&) = delete;
  TimerHandle& operator=(const TimerHandle&) = delete;
  ~TimerHandle() { cancel(); }
  void cancel();

 private:
  std::weak_ptr<TimerQueue> queue_;
  std::uint64_t id_ = 0;
};

// A cancellation that fires by itself with DeadlineExceeded when its time comes, or earlier with the parent's
// reason. Destroying it disarms the timer (tokens already handed out then never fire from the deadline).
class Deadline {
 public:
  Deadline(std::shared_ptr<CancelSource> source, TimerHandle timer)
      : source_(std::move(source)), timer_(std::move(timer)) {}
  CancelToken token() const { return source_->token(); }
  bool expired() const { return source_->token().reason() == CancelReason::DeadlineExceeded; }

 private:
  std::shared_ptr<CancelSource> source_;
  TimerHandle timer_;
};

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Clock& clock() const { return *clock_; }
  boost::asio::io_context& io() { return io_; }
  // A fresh strand: work posted to one strand never runs concurrently with itself.
  Executor make_strand() { return boost::asio::make_strand(io_); }

  // Starts a coroutine task on a strand of its own. `make_task` is called on that strand; child coroutines the task
  // starts with co_spawn(co_await this_coro::executor, ...) share the strand, so they need no locks between them.
  template <class F>
  void spawn(F make_task) {
    spawn_on(make_strand(), std::move(make_task));
  }
  template <class F>
  void spawn_on(Executor executor, F make_task) {
    boost::asio::co_spawn(executor, std::move(make_task),
                          [](std::exception_ptr failure) { log_task_failure(failure); });
  }

  // Runs `fn` on an io thread; an exception it throws is logged.
  void post(std::function<void()> fn);

  // Runs `fn` on the blocking pool and resumes the awaiting coroutine on its own executor with the result.
  template <class F>
  auto run_blocking(F fn) -> Task<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    static_assert(!std::is_void_v<R>, "run_blocking needs a value to hand back");
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(R)>(
        [this, fn = std::move(fn)](auto handler) mutable {
          // Counted as outstanding work, so a loop run by hand (tests) waits for the result instead of ending.
          auto resume = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                            boost::asio::execution::outstanding_work.tracked);
          boost::asio::post(core_->blocking, [fn = std::move(fn), handler = std::move(handler), resume]() mutable {
            auto value = fn();
            // After teardown the io context is stopped and nothing posted to it runs: the handler then waits there
            // to be destroyed with the context.
            boost::asio::post(resume, [handler = std::move(handler), value = std::move(value)]() mutable {
              handler(std::move(value));
            });
          });
        },
        boost::asio::use_awaitable);
  }

  // Runs a task to its end from a thread that is not one of the runtime's and hands back its value; rethrows what
  // the task threw. Never call it from inside the runtime: it would block an io thread.
  template <class F>
  auto block_on(F make_task) -> typename std::invoke_result_t<F&>::value_type {
    using T = typename std::invoke_result_t<F&>::value_type;
    std::promise<T> done;
    auto result = done.get_future();
    boost::asio::co_spawn(
        make_strand(),
        [make_task = std::move(make_task), &done]() mutable -> Task<void> {
          try {
            if constexpr (std::is_void_v<T>) {
              co_await make_task();
              done.set_value();
            } else {
              done.set_value(co_await make_task());
            }
          } catch (...) {
            done.set_exception(std::current_exception());
          }
        },
        boost::asio::detached);
    return result.get();
  }

  // Waits `duration` on the runtime's clock. Answers false when `cancel` fired first.
  Task<bool> sleep_for(std::chrono::steady_clock::duration duration, CancelToken cancel = {});
  // Calls `fn` once after `duration` on the runtime's clock, on an io thread, unless the handle cancels it first.
  [[nodiscard]] TimerHandle call_after(std::chrono::steady_clock::duration duration, std::function<void()> fn);
  // A deadline `duration` from now, also firing when `parent` fires.
  Deadline deadline_after(std::chrono::steady_clock::duration duration, const CancelToken& parent = {});

  // Runs every timer whose time has come by the runtime's clock. The runtime does this by itself as real time
  // passes; tests call it after moving a ManualClock.
  void check_timers();
  // How many timers, sleeps and deadlines are waiting. Tests use it to know a task has armed its timer before
  // they move a ManualClock past it.
  std::size_t pending_timers() const;

 private:
  static void log_task_failure(std::exception_ptr failure);
  // Waits for the blocking calls for at most the teardown limit, then leaves those still running behind.
  void finish_blocking_calls();

  // What a blocking call still running at teardown needs until it returns: the pool that runs it and the context
  // its awaiting coroutine was suspended on. Whoever is last, the Runtime or the thread that waits for the calls
  // left behind, frees it; the pool goes first, so a call returning posts into a context that still exists.
  struct Core {
    explicit Core(std::size_t blocking_threads) : blocking(blocking_threads) {}
    boost::asio::io_context io;
    boost::asio::thread_pool blocking;
  };

  Clock* clock_;
  std::chrono::milliseconds blocking_teardown_limit_;
  std::shared_ptr<Core> core_;
  boost::asio::io_context& io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::shared_ptr<TimerQueue> timers_;
  std::vector<std::thread> threads_;
};

}  // namespace voro::net
