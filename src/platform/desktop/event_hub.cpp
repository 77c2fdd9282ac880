#include "platform/desktop/event_hub.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "platform/desktop/bridge_script.h"

namespace voro::platform::desktop {
namespace {

constexpr std::string_view kEventHubLogTarget = "voro_desktop_lib::shell";

bool is_json(std::string_view payload) {
  return nlohmann::json::accept(payload.begin(), payload.end());
}

}  // namespace

bool is_valid_event_name(std::string_view event) {
  return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

void EventHub::listen(std::string_view window_label, std::string_view event) {
  auto found = listeners_.find(window_label);
  if (found == listeners_.end()) found = listeners_.emplace(std::string(window_label), std::set<std::string, std::less<>>{}).first;
  found->second.emplace(event);
}

void EventHub::unlisten(std::string_view window_label, std::string_view event) {
  const auto found = listeners_.find(window_label);
  if (found == listeners_.end()) return;
  if (const auto entry = found->second.find(event); entry != found->second.end()) found->second.erase(entry);
}

void EventHub::forget_window(std::string_view window_label) {
  if (const auto found = listeners_.find(window_label); found != listeners_.end()) listeners_.erase(found);
}

bool EventHub::listens(std::string_view window_label, std::string_view event) const {
  const auto found = listeners_.find(window_label);
  return found != listeners_.end() && found->second.contains(event);
}

void EventHub::emit(std::string_view event, std::string_view payload) {
  if (!is_json(payload)) {
    log::error(kEventHubLogTarget, "event payload is not JSON; dropped", {{"event", std::string(event)}});
    return;
  }
  std::string script;
  for (const auto& [label, events] : listeners_) {
    if (!events.contains(event)) continue;
    if (script.empty()) script = event_delivery_script(event, payload);
    run_script_(label, script);
  }
}

void EventHub::emit_to(std::string_view window_label, std::string_view event, std::string_view payload) {
  if (!is_json(payload)) {
    log::error(kEventHubLogTarget, "event payload is not JSON; dropped", {{"event", std::string(event)}});
    return;
  }
  if (listens(window_label, event)) run_script_(window_label, event_delivery_script(event, payload));
}

}  // namespace voro::platform::desktop
