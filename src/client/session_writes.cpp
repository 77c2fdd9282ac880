#include "client/session_writes.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "client/session_sign_out_owed.h"

namespace voro::client {
namespace {

// How soon a sign-out the keychain could not take is tried again, doubling up to the longest: the bus or keyring
// that was away is asked again once it may be back.
constexpr std::chrono::seconds kOwedClearRetryFirst{1};
constexpr std::chrono::seconds kOwedClearRetryLongest{60};

// Clears the stored session while a sign-out is owed, and settles it once the keychain took the clear.
Result<void, SessionError> settle_owed() {
  if (!sign_out_owed()) return {};
  auto cleared = SessionStore{}.clear();
  if (cleared) sign_out_paid();
  return cleared;
}

struct Job {
  std::function<void()> run;
  // A write of tokens: dropped when a clear was queued after its generation. Clears, reads and waits always run.
  std::optional<std::uint64_t> droppable_since;
};

// The queue and its worker. It lives for the whole process and is never destroyed, so a write still queued when
// the program ends never runs against a store that is being torn down, and the program never waits for it.
class Writer {
 public:
  static Writer& instance() {
    static auto* writer = new Writer;
    return *writer;
  }

  // The job under way is timed anew on the new clock.
  void set_clock(Clock& clock) {
    std::lock_guard lock(mutex_);
    clock_ = &clock;
    running_since_ = clock.now();
  }

  std::uint64_t clears() {
    std::lock_guard lock(mutex_);
    return clears_;
  }

  // Answers the job's place in the queue. `counts_as_clear`: the generation moves on as the job is queued, in the
  // same step (with `forget_memory`), so every write whose generation was read before is older.
  std::uint64_t queue(Job job, bool counts_as_clear, const std::function<void()>& forget_memory = {}) {
    std::uint64_t place = 0;
    {
      std::lock_guard lock(mutex_);
      if (counts_as_clear) {
        ++clears_;
        if (forget_memory) forget_memory();
        owed_retry_ = kOwedClearRetryFirst;
      }
      jobs_.push_back(std::move(job));
      place = ++queued_;
      if (start_worker()) {
        changed_.notify_all();
        return place;
      }
    }
    // No thread to spare: the queue is worked through here rather than lost.
    drain_here();
    return place;
  }

  // Waits until the job at `place` has run, while the keyring keeps answering: false once the job at the front has
  // run for the limit.
  bool wait_for(std::uint64_t place) {
    std::unique_lock lock(mutex_);
    while (finished_ < place) {
      if (!running_) {
        changed_.wait(lock);  // the worker is taking the next job
        continue;
      }
      const auto left = running_since_ + kKeyringWaitLimit - clock_->now();
      if (left <= std::chrono::steady_clock::duration::zero()) return false;
      changed_.wait_for(lock, left);
    }
    return true;
  }

  // The owed clear is tried at once, and its back-off starts over.
  void try_owed_clear_now() {
    std::lock_guard lock(mutex_);
    owed_retry_ = kOwedClearRetryFirst;
    wake_owed_retry_ = true;
    changed_.notify_all();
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

  // Between jobs, a sign-out the keychain did not take is tried again on its own, later and later, until it is.
  void work() {
    std::unique_lock lock(mutex_);
    const auto queued = [this] { return !jobs_.empty(); };
    for (;;) {
      const auto queued_or_woken = [&] { return queued() || wake_owed_retry_; };
      if (!sign_out_owed()) {
        changed_.wait(lock, queued);
      } else if (!changed_.wait_for(lock, owed_retry_, queued_or_woken) || (wake_owed_retry_ && !queued())) {
        jobs_.push_back(Job{[] { (void)settle_owed(); }, std::nullopt});
        ++queued_;
        owed_retry_ = std::min(owed_retry_ * 2, kOwedClearRetryLongest);
      }
      wake_owed_retry_ = false;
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
    running_since_ = clock_->now();
    changed_.notify_all();  // waiters time the job from here
    lock.unlock();
    if (!stale && job.run) job.run();
    lock.lock();
    running_ = false;
    ++finished_;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  Clock* clock_ = &system_clock();
  std::uint64_t clears_ = 0;
  std::uint64_t queued_ = 0;    // jobs queued so far; a job's place is the count with it
  std::uint64_t finished_ = 0;  // jobs run or dropped so far, in queue order
  bool running_ = false;
  std::chrono::steady_clock::time_point running_since_;
  bool worker_started_ = false;
  std::chrono::seconds owed_retry_ = kOwedClearRetryFirst;
  bool wake_owed_retry_ = false;
};

// Queues `read` and answers what it gave, or none when the keyring held the queue past the limit. The answer is
// shared with the job, which may run after its waiter gave up.
template <typename T>
std::optional<T> queue_and_wait(std::function<T()> read, bool counts_as_clear,
                                const std::function<void()>& forget_memory = {}) {
  auto answer = std::make_shared<std::optional<T>>();
  Writer& writer = Writer::instance();
  const auto place =
      writer.queue(Job{[read = std::move(read), answer] { answer->emplace(read()); }, std::nullopt},
                   counts_as_clear, forget_memory);
  if (!writer.wait_for(place)) return std::nullopt;
  return std::move(*answer);
}

}  // namespace

void time_session_writes_with(Clock& clock) { Writer::instance().set_clock(clock); }

std::uint64_t session_clear_generation() { return Writer::instance().clears(); }

void queue_session_write(std::uint64_t generation, SessionWrite write, SessionWriteFailure on_failure) {
  Writer::instance().queue(Job{[write = std::move(write), on_failure = std::move(on_failure)] {
                                 // The session signed out of goes before another is written over it, and
                                 // no new session is written over it while it cannot.
                                 auto done = settle_owed();
                                 if (done) done = write();
                                 if (!done && on_failure) on_failure(done.error());
                               },
                               generation},
                           false);
}

bool wait_for_session_writes() {
  Writer& writer = Writer::instance();
  return writer.wait_for(writer.queue(Job{}, false));
}

Result<SessionStore, SessionError> load_session_after_writes() {
  auto loaded = queue_and_wait<Result<SessionStore, SessionError>>([] { return SessionStore::load(); }, false);
  if (!loaded) return err(keyring_timeout());
  return std::move(*loaded);
}

Result<SessionStore, SessionError> load_signed_out_session_after_writes() {
  auto loaded =
      queue_and_wait<Result<SessionStore, SessionError>>([] { return SessionStore::load_signed_out_of(); }, false);
  if (!loaded) return err(keyring_timeout());
  return std::move(*loaded);
}

Result<void, SessionError> clear_stored_session(const std::function<void()>& forget_memory) {
  // Owed before it is asked: a quit before the keychain took it leaves the next start signed out all the same.
  owe_sign_out();
  auto cleared = queue_and_wait<Result<void, SessionError>>(
      [] {
        auto done = SessionStore{}.clear();
        if (done) sign_out_paid();
        return done;
      },
      true, forget_memory);
  if (!cleared) return err(keyring_timeout());
  return std::move(*cleared);
}

namespace {

std::mutex return_mutex;
// Replaced at each return, so that a token taken after it waits for the next one.
net::CancelSource next_return;  // guarded by return_mutex

}  // namespace

void keychain_may_answer_again() {
  Writer::instance().try_owed_clear_now();
  net::CancelSource returned;
  {
    std::lock_guard lock(return_mutex);
    returned = std::exchange(next_return, net::CancelSource{});
  }
  returned.cancel();
}

net::CancelToken next_keychain_return() {
  std::lock_guard lock(return_mutex);
  return next_return.token();
}

Result<void, SessionError> settle_owed_sign_out() {
  auto settled = queue_and_wait<Result<void, SessionError>>(settle_owed, false);
  if (!settled) return err(keyring_timeout());
  return std::move(*settled);
}

SessionError keyring_timeout() {
  return {SessionError::Kind::Unanswered,
          platform::keychain_unavailable(fmt::format("no answer within {} s", kKeyringWaitLimit.count())).message};
}

bool adopt_unless_cleared(std::uint64_t generation, const std::function<void()>& adopt) {
  return Writer::instance().adopt_unless_cleared(generation, adopt);
}

}  // namespace voro::client
