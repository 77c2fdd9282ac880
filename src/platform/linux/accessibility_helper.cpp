#include "platform/linux/accessibility_helper.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/build_time_scale.h"
#include "base/log.h"
#include "base/subprocess.h"

namespace voro::platform::linux_adapter {
namespace {

namespace json = protocol::json;

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kAccessibilityHelperLogTarget = "voro_desktop_lib::accessibility";
constexpr std::string_view kHelperName = "voro-accessibility";
// A helper that has not answered yet is still starting (the library's set-up and its first connection to the bus):
// one that misses a question's deadline then is given this long from its start before it counts as hung.
const std::chrono::seconds kStartAllowance = stretched_for_build(std::chrono::seconds{5});

Asked asked_from(HelperOutcome outcome) {
  switch (outcome) {
    case HelperOutcome::kAnswered: return Asked::Answered;
    case HelperOutcome::kNoBus: return Asked::NoBus;
    case HelperOutcome::kLost: return Asked::Lost;
  }
  return Asked::Lost;
}

// Sends the whole of `text` to `socket` by `deadline`; false when it could not (the helper ended, or stopped
// reading and its buffer is full).
bool send_by(int socket, std::string_view text, SteadyClock::time_point deadline) {
  while (!text.empty()) {
    const auto written = ::send(socket, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written >= 0 || errno != EAGAIN) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return false;
    pollfd ready{socket, POLLOUT, 0};
    ::poll(&ready, 1, static_cast<int>(left));
  }
  return true;
}

}  // namespace

std::filesystem::path accessibility_helper_beside_program() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path() : program.parent_path()) / kHelperName;
}

struct AccessibilityHelper::Pending {
  std::condition_variable ended;
  bool done = false;
  Asked asked = Asked::Lost;
  HelperAnswer answer;
};

// One started helper. Its reader thread reads its answers until they end, then reaps it; the rest waits for that.
struct AccessibilityHelper::Running {
  pid_t pid = 0;
  int socket = -1;  // the helper's standard input and output
  std::map<std::uint64_t, std::shared_ptr<Pending>> pending;  // its questions not answered yet
  SteadyClock::time_point started = SteadyClock::now();
  bool answered = false;  // it answered a question: it has started
  bool late = false;      // a question of its first missed its deadline while it was starting
  std::atomic<bool> ended = false;  // killed by us: no question is sent to it any more
  bool answers_ended = false;  // it closed its output: it ended, or is ending, and is not ours to signal any more
  bool gone = false;           // and it was reaped
  std::mutex writing;  // one question's line at a time
  std::thread reader;

  Running() = default;
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() {
    if (reader.joinable()) reader.join();
    ::close(socket);
  }
};

AccessibilityHelper::AccessibilityHelper(std::filesystem::path program) : program_(std::move(program)) {}

AccessibilityHelper::~AccessibilityHelper() {
  std::shared_ptr<Running> running;
  std::vector<std::shared_ptr<Running>> ended;
  {
    std::lock_guard lock(mutex_);
    running = std::move(running_);
    if (running) end_locked(*running);
    ended = std::move(ended_);
  }
  // Their readers end with the helpers, and are joined here, without the lock they take.
}

void AccessibilityHelper::end_hung_locked(Running& running) {
  log::warn(kAccessibilityHelperLogTarget,
            "the accessibility helper did not answer in time; it is ended and started again at the next question",
            {{"pid", running.pid}});
  end_locked(running);
}

void AccessibilityHelper::end_locked(Running& running) {
  running.ended = true;
  // Once its output has ended the helper may have been reaped, and its process id given to another process.
  if (!running.answers_ended) ::kill(running.pid, SIGKILL);
  if (running_.get() == &running) ended_.push_back(std::move(running_));
}

std::shared_ptr<AccessibilityHelper::Running> AccessibilityHelper::running_locked() {
  // A reaped helper's reader has let go of the lock for good (it marks it gone last), so joining it here is quick.
  std::erase_if(ended_, [](const auto& ended) { return ended->gone; });
  if (running_ && running_->gone) running_.reset();
  if (running_ && running_->late && !running_->answered && SteadyClock::now() >= running_->started + kStartAllowance) {
    end_hung_locked(*running_);
  }
  if (running_) return running_;
  auto started = start_connected_program({program_.string()});
  if (!started) {
    if (!std::exchange(start_failed_, true)) {
      log::error(kAccessibilityHelperLogTarget,
                 "the accessibility helper cannot be started; other programs' fields cannot be read",
                 {{"path", program_.string()}});
    }
    return nullptr;
  }
  start_failed_ = false;
  auto running = std::make_shared<Running>();
  running->pid = started->pid;
  running->socket = started->socket;
  running->reader = std::thread([this, raw = running.get()] { read_answers(*raw); });
  log::info(kAccessibilityHelperLogTarget, "accessibility helper started", {{"pid", running->pid}});
  running_ = running;
  return running;
}

void AccessibilityHelper::take_answer(Running& running, std::string_view line) {
  auto answer = json::parse<HelperAnswer>(line);
  if (!answer) {
    // The helper is ours: an answer it cannot have meant leaves every later one in doubt, so it is ended, and the
    // questions it holds end as lost.
    log::error(kAccessibilityHelperLogTarget, "the accessibility helper's answer cannot be read; it is ended",
               {{"error", answer.error().text()}});
    std::lock_guard lock(mutex_);
    end_locked(running);
    return;
  }
  std::lock_guard lock(mutex_);
  running.answered = true;
  const auto found = running.pending.find(answer->id);
  if (found == running.pending.end()) return;
  Pending& pending = *found->second;
  pending.done = true;
  pending.asked = asked_from(answer->outcome);
  pending.answer = std::move(*answer);
  pending.ended.notify_all();
  running.pending.erase(found);
}

void AccessibilityHelper::read_answers(Running& running) {
  HelperLines lines;
  char chunk[4096];
  for (;;) {
    const auto read = ::recv(running.socket, chunk, sizeof chunk, 0);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    for (const auto& line : lines.add(std::string_view(chunk, static_cast<std::size_t>(read)))) {
      take_answer(running, line);
    }
    if (lines.too_long()) {
      log::error(kAccessibilityHelperLogTarget,
                 "the accessibility helper's answer is longer than an answer may be; it is ended",
                 {{"most_bytes", kMostHelperLineBytes}});
      std::lock_guard lock(mutex_);
      end_locked(running);
      break;
    }
  }
  {
    std::lock_guard lock(mutex_);
    running.answers_ended = true;
  }
  int status = 0;
  while (::waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::lock_guard lock(mutex_);
  running.gone = true;
  if (!running.pending.empty()) {
    log::warn(kAccessibilityHelperLogTarget,
              "the accessibility helper ended with questions unanswered; it is started again at the next",
              {{"pid", running.pid},
               {"signal", WIFSIGNALED(status) ? WTERMSIG(status) : 0},
               {"exit_status", WIFEXITED(status) ? WEXITSTATUS(status) : -1}});
  }
  for (auto& [id, pending] : running.pending) {
    pending->done = true;
    pending->asked = Asked::Lost;
    pending->ended.notify_all();
  }
  running.pending.clear();
}

AccessibilityHelper::Reply AccessibilityHelper::ask(HelperAsk question, std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  const auto id = [&] {
    std::lock_guard lock(mutex_);
    return next_id_++;
  }();
  const std::string line = json::to_text(HelperQuestion{id, std::move(question)}) + '\n';
  std::unique_lock lock(mutex_);
  if (line.size() - 1 > kMostHelperLineBytes) {
    log::error(kAccessibilityHelperLogTarget, "a question to the accessibility helper is longer than a question may "
               "be; it is not asked", {{"bytes", line.size() - 1}, {"most_bytes", kMostHelperLineBytes}});
    return {Asked::TooLarge, {}};
  }
  const auto running = running_locked();
  if (!running) return finish(Asked::Lost, {});
  auto pending = std::make_shared<Pending>();
  running->pending.emplace(id, pending);
  lock.unlock();
  {
    // A helper that stopped reading fills its buffer: the send gives up by the deadline, and a line cut short
    // would garble every later one, so the helper is then ended.
    std::lock_guard writing(running->writing);
    const bool written = !running->ended && send_by(running->socket, line, deadline);
    lock.lock();
    if (!written) end_locked(*running);
  }
  if (!pending->ended.wait_until(lock, deadline, [&] { return pending->done; })) {
    running->pending.erase(id);
    unanswered_ = true;
    // Stuck in the library or stopped, the helper would hold every later question as well: it is ended, its
    // reader reaps it, and the next question starts another. One still starting is given its allowance first.
    if (running->answered || SteadyClock::now() >= running->started + kStartAllowance) {
      end_hung_locked(*running);
    } else {
      running->late = true;
    }
    return {Asked::Unanswered, {}};
  }
  return finish(pending->asked, std::move(pending->answer));
}

AccessibilityHelper::Reply AccessibilityHelper::finish(Asked asked, HelperAnswer answer) {
  if (asked == Asked::Lost) {
    if (!std::exchange(lost_, true))
      log::warn(kAccessibilityHelperLogTarget, "the accessibility helper was lost with a question");
  } else {
    lost_ = false;
    if (std::exchange(unanswered_, false))
      log::info(kAccessibilityHelperLogTarget, "the accessibility bus answers again");
  }
  return {asked, std::move(answer)};
}

bool AccessibilityHelper::unanswered() const {
  std::lock_guard lock(mutex_);
  return unanswered_;
}

bool AccessibilityHelper::lost() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

std::optional<pid_t> AccessibilityHelper::pid() const {
  std::lock_guard lock(mutex_);
  if (!running_ || running_->gone) return std::nullopt;
  return running_->pid;
}

}  // namespace voro::platform::linux_adapter
