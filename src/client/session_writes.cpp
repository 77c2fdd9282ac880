#include "client/session_writes.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace voro::client {
namespace {

struct Job {
  SessionWrite write;
  SessionWriteFailure on_failure;
  // A write of tokens: dropped when a clear was queued after its generation. Clears and waits always run.
  std::optional<std::uint64_t> droppable_since;
};

// The queue and its worker. It lives for the whole process and is never destroyed, so a write still queued when
// the program ends never runs against a store that is being torn down.
class Writer {
 public:
  static Writer& instance() {
    static auto* writer = new Writer;
    return *writer;
  }

  std::uint64_t clears() {
    std::lock_guard lock(mutex_);
    return clears_;
  }

  // `counts_as_clear`: the generation moves on as the job is queued, in the same step (with `forget_memory`), so
  // every write whose generation was read before is older.
  void queue(Job job, bool counts_as_clear, const std::function<void()>& forget_memory = {}) {
    {
      std::lock_guard lock(mutex_);
      if (counts_as_clear) {
        ++clears_;
        if (forget_memory) forget_memory();
      }
      jobs_.push_back(std::move(job));
      if (start_worker()) {
        changed_.notify_one();
        return;
      }
    }
    // No thread to spare: the queue is worked through here rather than lost.
    drain_here();
  }

  bool adopt_unless_cleared(std::uint64_t generation, const std::function<void()>& adopt) {
    std::lock_guard lock(mutex_);
    if (clears_ != generation) return false;
    adopt();
    return true;
  }

 private:
  bool start_worker() {
    if (worker_started_) return true;
    try {
      std::thread([this] { work(); }).detach();
      worker_started_ = true;
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !jobs_.empty(); });
      run_front(lock);
    }
  }

  void drain_here() {
    std::unique_lock lock(mutex_);
    while (!jobs_.empty()) run_front(lock);
  }

  // Runs the oldest job with the lock released; one job at a time, in order.
  void run_front(std::unique_lock<std::mutex>& lock) {
    if (running_) {
      changed_.wait(lock, [this] { return !running_; });
      return;
    }
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    const bool stale = job.droppable_since && *job.droppable_since < clears_;
    running_ = true;
    lock.unlock();
    if (!stale && job.write) {
      if (auto done = job.write(); !done && job.on_failure) job.on_failure(done.error());
    }
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::uint64_t clears_ = 0;
  bool running_ = false;
  bool worker_started_ = false;
};

// Queues a job and waits for it; the job's own answer comes back through the promise.
Result<void, SessionError> queue_and_wait(bool counts_as_clear, SessionWrite write,
                                          const std::function<void()>& forget_memory = {}) {
  auto done = std::make_shared<std::promise<Result<void, SessionError>>>();
  auto answer = done->get_future();
  Writer& writer = Writer::instance();
  writer.queue(Job{[write = std::move(write), done] {
                     auto result = write ? write() : Result<void, SessionError>{};
                     done->set_value(result);
                     return result;
                   },
                   {},
                   std::nullopt},
               counts_as_clear, forget_memory);
  return answer.get();
}

}  // namespace

std::uint64_t session_clear_generation() { return Writer::instance().clears(); }

void queue_session_write(std::uint64_t generation, SessionWrite write, SessionWriteFailure on_failure) {
  Writer::instance().queue(Job{std::move(write), std::move(on_failure), generation}, false);
}

void wait_for_session_writes() { (void)queue_and_wait(false, {}); }

Result<void, SessionError> clear_stored_session(const std::function<void()>& forget_memory) {
  return queue_and_wait(true, [] { return SessionStore{}.clear(); }, forget_memory);
}

bool adopt_unless_cleared(std::uint64_t generation, const std::function<void()>& adopt) {
  return Writer::instance().adopt_unless_cleared(generation, adopt);
}

}  // namespace voro::client
