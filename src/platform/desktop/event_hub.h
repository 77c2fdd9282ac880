#pragma once
// Which window listens to which event, and the delivery of events to them. A page tells the shell about the first
// handler of an event and the last one leaving (plugin:event|listen and |unlisten); a window whose page is
// replaced or closed listens to nothing until its new page says so. Main thread only.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace voro::platform::desktop {

class EventHub {
 public:
  // Runs a script in the page of the window with that label.
  using ScriptRunner = std::function<void(std::string_view window_label, const std::string& script)>;

  explicit EventHub(ScriptRunner run_script) : run_script_(std::move(run_script)) {}

  void listen(std::string_view window_label, std::string_view event);
  void unlisten(std::string_view window_label, std::string_view event);
  void forget_window(std::string_view window_label);
  bool listens(std::string_view window_label, std::string_view event) const;

  // `payload` must be JSON text; anything else is dropped with an error in the log, never run as script.
  void emit(std::string_view event, std::string_view payload);
  void emit_to(std::string_view window_label, std::string_view event, std::string_view payload);

 private:
  ScriptRunner run_script_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> listeners_;  // by window label
};

// Event names as the pages use them ("voro://state", "auth:signed-in"): letters, digits and "-/:_".
bool is_valid_event_name(std::string_view event);

}  // namespace voro::platform::desktop
