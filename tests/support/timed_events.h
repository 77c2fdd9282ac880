#pragma once
// An event emitter for desktop tests and benchmarks: keeps every event with the time it was sent, from whichever
// thread sent it, so a test can ask what came after a moment and how long after.

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_emitter.h"

namespace voro::testing {

using SteadyTime = std::chrono::steady_clock::time_point;

class TimedEvents final : public platform::EventEmitter {
 public:
  struct Sent {
    std::string line;  // "event payload"
    SteadyTime at;
  };
  Result<void, std::string> emit(std::string_view event, const platform::WebJson& payload) override {
    std::lock_guard lock(mutex_);
    sent_.push_back({std::string(event) + " " + platform::web_json_text(payload), std::chrono::steady_clock::now()});
    return {};
  }
  Result<void, std::string> emit_to(std::string_view, std::string_view event, const platform::WebJson& payload) override {
    return emit(event, payload);
  }
  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::size_t count(const std::string& line, SteadyTime since) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(sent_.begin(), sent_.end(), [&](const Sent& event) {
      return event.line == line && event.at >= since;
    }));
  }
  // The first event `line` sent at or after `since`.
  std::optional<SteadyTime> seen(const std::string& line, SteadyTime since = {}) const {
    std::lock_guard lock(mutex_);
    for (const auto& event : sent_) {
      if (event.line == line && event.at >= since) return event.at;
    }
    return std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
};

}  // namespace voro::testing
