#pragma once
// An event sink that keeps what was emitted, and can be told to fail.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls/event_sink.h"

namespace voro::testing {}  // namespace voro::testing

namespace voro::calls::testing {

// `testing::` written inside voro::calls finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

struct EmittedEvent {
  std::string name;
  nlohmann::json payload;
  std::string text;  // the payload as the page receives it
};

class RecordingEventSink final : public EventSink {
 public:
  std::vector<EmittedEvent> emitted;
  std::optional<std::string> failure;

  Result<void, std::string> emit(std::string_view name, const platform::WebJson& payload) override {
    auto text = platform::web_json_text(payload);
    emitted.push_back({std::string(name), nlohmann::json::parse(text), std::move(text)});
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
