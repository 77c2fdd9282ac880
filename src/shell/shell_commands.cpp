#include "shell/shell_commands.h"

#include <mutex>
#include <string>
#include <vector>

#include "calls/call_state.h"
#include "client/api_base_url.h"
#include "notch/notch_app_state.h"
#include "protocol/json/record.h"
#include "shell/surface_gate.h"

namespace voro::shell {
namespace {

namespace json = protocol::json;

struct AudioInputDevice {
  std::string id;
  std::string name;
  bool is_default = false;
};

const json::RecordDesc& describe(json::Tag<AudioInputDevice>) {
  static const json::RecordDesc desc = json::record<AudioInputDevice>("AudioInputDevice", {
      json::required<&AudioInputDevice::id>("id"),
      json::required<&AudioInputDevice::name>("name"),
      json::required<&AudioInputDevice::is_default>("is_default"),
  });
  return desc;
}

// In the platform's order; a device the platform could not name is left out rather than shown blank.
std::vector<AudioInputDevice> audio_input_devices(platform::AudioCapturePort& audio) {
  std::vector<AudioInputDevice> devices;
  for (auto& device : audio.input_devices()) {
    if (device.id.empty() || device.name.empty()) continue;
    devices.push_back(AudioInputDevice{std::move(device.id), std::move(device.name), device.is_default});
  }
  return devices;
}

}  // namespace

void register_shell_commands(ipc::Dispatcher& commands, const ShellCommandPorts& ports) {
  // The owner is read before the flag, so a bad argument is refused even before the engine has started.
  commands.sync(
      "set_mic_owner", [](const std::string& owner, calls::MicOwnerFlag& flag) { calls::set_mic_owner(flag, owner); },
      ipc::arg<std::string>("owner"), ipc::state<calls::MicOwnerFlag>("state"));
  commands.sync(
      "get_voro_state",
      [](notch::NotchAppState& notch) {
        std::lock_guard lock(notch.mutex);
        return wire_name(notch.state);
      },
      ipc::state<notch::NotchAppState>("state"));
  commands.sync("list_audio_input_devices", [&audio = ports.audio] { return audio_input_devices(audio); });
  commands.sync("check_accessibility_access",
                [&accessibility = ports.accessibility] { return accessibility.is_process_trusted(); });
  commands.sync("start_voro_command", [](ipc::App& app) { return start_voro(app); }, ipc::app_handle());
  commands.sync("get_keystone_url", [] { return client::resolve_api_base_url(); });
}

}  // namespace voro::shell
