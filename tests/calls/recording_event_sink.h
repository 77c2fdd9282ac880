#pragma once
// An event sink that keeps what was emitted, and can be told to fail.

#include <string>
#include <vector>

#include "calls/event_sink.h"

namespace voro::calls::testing {

struct EmittedEvent {
  std::string name;
  nlohmann::json payload;
};

class RecordingEventSink final : public EventSink {
 public:
  std::vector<EmittedEvent> emitted;
  std::optional<std::string> failure;

  Result<void, std::string> emit(std::string_view name, const nlohmann::json& payload) override {
    emitted.push_back({std::string(name), payload});
    if (failure) return err(*failure);
    return {};
  }

  std::vector<EmittedEvent> named(std::string_view name) const {
    std::vector<EmittedEvent> found;
    for (const auto& event : emitted) {
      if (event.name == name) found.push_back(event);
    }
    return found;
  }
};

}  // namespace voro::calls::testing
