#pragma once
// Another program writing to the capture database: a process of its own (capture_db_writer) holding the write
// lock until released, and a clock that releases it once the store has waited a given time on it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "support/test_paths.h"

extern char** environ;

namespace voro::testing {

class OtherWriter {
 public:
  // Returns once the other program holds the lock.
  explicit OtherWriter(const std::filesystem::path& database) {
    std::array<int, 2> input{-1, -1};
    std::array<int, 2> output{-1, -1};
    EXPECT_EQ(::pipe2(input.data(), O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(output.data(), O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string program = test_path(VORO_CAPTURE_DB_WRITER).string();
    std::string path = database.string();
    std::array<char*, 3> argv{program.data(), path.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0) << program;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    std::string said;
    char byte = 0;
    while (!said.ends_with('\n') && ::read(output[0], &byte, 1) == 1) said += byte;
    ::close(output[0]);
    EXPECT_EQ(said, "held\n");
  }
  ~OtherWriter() { release(); }
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;

  // Returns once the other program has let the lock go and ended.
  void release() {
    std::lock_guard lock(mutex_);
    if (input_ < 0) return;
    ::close(input_);
    input_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  std::mutex mutex_;
  pid_t pid_ = 0;
  int input_ = -1;
};

// The hand-moved clock `time`; once given a writer, it releases it when the waits slept on it since add up to
// the hold.
class LockReleasingClock final : public Clock {
 public:
  explicit LockReleasingClock(ManualClock& time) : time_(time) {}

  void release_after(OtherWriter& writer, std::chrono::steady_clock::duration hold) {
    std::lock_guard lock(mutex_);
    writer_ = &writer;
    hold_ = hold;
    slept_ = {};
  }

  std::chrono::system_clock::time_point wall_now() const override { return time_.wall_now(); }
  std::chrono::steady_clock::time_point now() const override { return time_.now(); }
  void sleep_for(std::chrono::steady_clock::duration duration) override {
    time_.sleep_for(duration);
    std::lock_guard lock(mutex_);
    slept_ += duration;
    if (writer_ != nullptr && slept_ >= hold_) writer_->release();
  }

 private:
  ManualClock& time_;
  std::mutex mutex_;
  OtherWriter* writer_ = nullptr;
  std::chrono::steady_clock::duration hold_{};
  std::chrono::steady_clock::duration slept_{};
};

}  // namespace voro::testing
