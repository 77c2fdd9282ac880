#pragma once
// An emitter for tests: keeps every event it was asked to send, and fails when told to.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_emitter.h"

namespace voro::platform::fake {

struct SentEvent {
  std::optional<std::string> window;  // none: to every window
  std::string event;
  std::string payload;  // the JSON text

  bool operator==(const SentEvent&) const = default;
};

class RecordingEventEmitter final : public EventEmitter {
 public:
  // From now on every emit fails with this text and records nothing.
  void fail_with(std::string error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
  }
  std::vector<SentEvent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

  Result<void, std::string> emit(std::string_view event, const WebJson& payload) override {
    return record(std::nullopt, event, payload);
  }
  Result<void, std::string> emit_to(std::string_view window, std::string_view event, const WebJson& payload) override {
    return record(std::string(window), event, payload);
  }

 private:
  Result<void, std::string> record(std::optional<std::string> window, std::string_view event, const WebJson& payload) {
    std::lock_guard lock(mutex_);
    if (failure_) return err(*failure_);
    sent_.push_back(SentEvent{std::move(window), std::string(event), web_json_text(payload)});
    return {};
  }

  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  std::vector<SentEvent> sent_;
};

}  // namespace voro::platform::fake
