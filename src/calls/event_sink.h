#pragma once
// Where call detection sends its events for the web interface. The shell's emitter implements it; tests
// record what was sent.

#include <string>
#include <string_view>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "platform/event_emitter.h"

namespace voro::calls {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends a named event to every window; the error text is the shell's.
  virtual Result<void, std::string> emit(std::string_view name, const platform::WebJson& payload) = 0;
};

// Call events go to every window through the application's emitter.
class AppEventSink final : public EventSink {
 public:
  explicit AppEventSink(ipc::App& app) : app_(app) {}
  Result<void, std::string> emit(std::string_view name, const platform::WebJson& payload) override {
    return app_.events->emit(name, payload);
  }

 private:
  ipc::App& app_;
};

}  // namespace voro::calls
