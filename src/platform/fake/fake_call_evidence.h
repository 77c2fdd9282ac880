#pragma once
// Call evidence scripted by tests: each field is what the next query answers; the counters show which
// probes ran.

#include <algorithm>
#include <map>
#include <string>

#include "base/text.h"
#include "platform/call_evidence.h"

namespace voro::platform::fake {

class FakeCallEvidence final : public CallEvidence {
 public:
  bool api_available = true;
  std::vector<ProcessMicInput> clients;
  std::optional<bool> device_running;
  std::vector<std::string> running_processes;               // names, each compared whole
  std::map<std::string, std::vector<std::string>> windows;  // window titles by program name
  bool zoom_udp = false;
  std::optional<std::string> frontmost_title;

  std::map<std::string, int> name_queries;  // how often each name was asked for
  int title_queries = 0;

  bool process_mic_api_available() override { return api_available; }
  std::vector<ProcessMicInput> processes_using_input() override {
    return api_available ? clients : std::vector<ProcessMicInput>{};
  }
  std::optional<bool> input_device_running() override { return device_running; }
  bool process_name_matches(std::string_view name) override {
    ++name_queries[std::string(name)];
    const auto wanted = ascii_lower(name);
    return std::any_of(running_processes.begin(), running_processes.end(),
                       [&](const std::string& process) { return ascii_lower(process) == wanted; });
  }
  bool zoom_udp_media_active() override { return zoom_udp; }
  std::optional<std::string> frontmost_window_title() override {
    ++title_queries;
    return frontmost_title;
  }
  std::vector<std::string> window_titles(std::string_view program) override {
    const auto found = windows.find(std::string(program));
    return found == windows.end() ? std::vector<std::string>{} : found->second;
  }
};

}  // namespace voro::platform::fake
