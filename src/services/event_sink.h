#pragma once
// Where the services send their events for the web interface. The shell's emitter implements it; tests record
// what was sent.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace voro::services {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends a named event to every window; the error text is the shell's.
  virtual Result<void, std::string> emit(std::string_view name, const nlohmann::json& payload) = 0;
};

}  // namespace voro::services
