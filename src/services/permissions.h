#pragma once
// The privacy permissions the pages show one row each for: which ones the process holds, asking for each, and the
// settings pane of each. Asking the status is also the moment to catch up on what a new grant makes possible
// (the notch's shortcuts, screen context), through hooks the composition root fills.

#include <chrono>
#include <functional>

#include "ipc/app_handle.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "platform/audio_capture.h"
#include "platform/permissions.h"
#include "platform/script_runner.h"
#include "protocol/json/record.h"

namespace voro::services {

struct PermissionStatus {
  bool screen_recording = false;
  bool accessibility = false;
  bool input_monitoring = false;
  bool microphone = false;
  bool system_audio = false;
  bool calendar = false;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<PermissionStatus>);

// What a grant makes possible, filled by the composition root (the subsystems sit above this one).
struct PermissionHooks {
  std::function<void(ipc::App&)> register_hotkeys;
  // Starts screen-context capture, configuring it first when it is not set up; failures are its own business.
  std::function<void(ipc::App&)> start_screen_context;
};

// The ports must outlive the dispatcher.
struct PermissionPorts {
  platform::PermissionPlatform& platform;
  platform::ScriptRunner& scripts;
  platform::AudioCapturePort& audio;
  net::Runtime& runtime;
  PermissionHooks hooks;
};

// Whether the calendar may be read, asked through the desktop's automation scripting; false when that cannot run.
bool calendar_granted(platform::ScriptRunner& scripts);

PermissionStatus get_permission_status(ipc::App& app, PermissionPorts& ports);

inline constexpr std::chrono::seconds kShortPromptLimit{10};
inline constexpr std::chrono::seconds kLongPromptLimit{120};

void register_permission_commands(ipc::Dispatcher& commands, PermissionPorts ports);

}  // namespace voro::services
