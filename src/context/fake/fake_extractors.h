#pragma once
// Extractors and an OCR queue set by hand, for tests of the engine and of the features that read its context.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "context/extractors.h"
#include "context/ocr_worker.h"

namespace voro::context::fake {

// Answers the text set last, and counts the calls.
class FakeExtractor final : public A11yExtractor, public OcrExtractor {
 public:
  void set_text(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  // Makes the next `count` calls throw, as a failing desktop service might.
  void fail_next_calls(std::size_t count) {
    std::lock_guard lock(mutex_);
    failures_left_ = count;
  }
  std::size_t calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::optional<std::string> extract(const std::string&, const std::string&, const std::string&) override {
    std::lock_guard lock(mutex_);
    ++calls_;
    if (failures_left_ > 0) {
      --failures_left_;
      throw std::runtime_error("extractor failed");
    }
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> text_;
  std::size_t failures_left_ = 0;
  std::size_t calls_ = 0;
};

// An OCR extractor that holds every call until released, so a test can fill the queue behind a busy worker.
class GatedOcrExtractor final : public OcrExtractor {
 public:
  explicit GatedOcrExtractor(std::optional<std::string> text) : text_(std::move(text)) {}
  // Returns once a call is waiting at the gate.
  void wait_until_entered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_ > 0; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  std::optional<std::string> extract(const std::string&, const std::string&, const std::string&) override {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    return text_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> text_;
  std::size_t entered_ = 0;
  bool open_ = false;
};

// Keeps the jobs it accepts; refuses them once `capacity` are held.
class FakeOcrQueue final : public OcrQueue {
 public:
  explicit FakeOcrQueue(std::size_t capacity = OcrWorkerPool::kCapacity) : capacity_(capacity) {}
  bool try_enqueue(OcrJob job) override {
    std::lock_guard lock(mutex_);
    if (jobs_.size() >= capacity_) return false;
    jobs_.push_back(std::move(job));
    return true;
  }
  std::vector<OcrJob> jobs() const {
    std::lock_guard lock(mutex_);
    return jobs_;
  }

 private:
  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::vector<OcrJob> jobs_;
};

}  // namespace voro::context::fake
