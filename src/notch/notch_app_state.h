#pragma once
// The notch's shared state: the assistant state it and the tray show, and the next meeting the tray counts down
// to. Registered by the notch's start-up; until then commands that need it are refused as asking for an
// unregistered state. The two mutexes are never held together.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/voro_state.h"
#include "protocol/json/descriptor.h"

namespace voro::notch {

// The next meeting shown in the tray; times in milliseconds since the Unix epoch (UTC).
struct TrayMeetingReminder {
  std::string title;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<TrayMeetingReminder>);

struct NotchAppState {
  std::mutex mutex;
  VoroState state = VoroState::Capturing;
  std::mutex meeting_mutex;
  std::optional<TrayMeetingReminder> tray_meeting;
};

}  // namespace voro::notch
