#pragma once
// Another program writing to the capture database: its connection holds the write lock until released, and a
// clock lets it go once the store has waited a given time on it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <mutex>

#include "base/clock.h"

namespace voro::testing {

class OtherWriter {
 public:
  explicit OtherWriter(const std::filesystem::path& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &connection_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(connection_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(connection_);
  }
  ~OtherWriter() {
    release();
    sqlite3_close(connection_);
  }
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;

  void release() {
    std::lock_guard lock(mutex_);
    if (holding_) sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
    holding_ = false;
  }

 private:
  std::mutex mutex_;
  sqlite3* connection_ = nullptr;
  bool holding_ = true;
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
