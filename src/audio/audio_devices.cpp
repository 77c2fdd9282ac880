#include "audio/audio_devices.h"

#include <algorithm>

#include "base/log.h"
#include "base/text.h"
#include "base/unicode_text.h"

namespace voro::audio {
namespace {

constexpr std::string_view kAudioDevicesLogTarget = "voro_desktop_lib::audio_devices";

bool is_own_or_aggregate(const std::string& id, const std::string& name) {
  const std::string lower_name = ascii_lower(name);
  return ascii_lower(id).find("com.voro.audio-tap") != std::string::npos ||
         lower_name.starts_with(ascii_lower(kTapDeviceName)) ||
         lower_name.find("aggregate device") != std::string::npos;
}

}  // namespace

const protocol::json::RecordDesc& describe(protocol::json::Tag<AudioOutputDevice>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<AudioOutputDevice>("AudioOutputDevice", {
      json::required<&AudioOutputDevice::id>("id"),
      json::required<&AudioOutputDevice::name>("name"),
      json::required<&AudioOutputDevice::is_default>("is_default"),
  });
  return desc;
}

std::vector<AudioOutputDevice> list_output_devices(const platform::OutputDevices& outputs) {
  struct Listed {
    AudioOutputDevice device;
    std::string sort_name;
  };
  std::vector<Listed> listed;
  for (const auto& device : outputs.devices) {
    if (device.channels == 0) continue;
    std::string name = device.name.value_or("Audio device");
    if (is_own_or_aggregate(device.id, name)) continue;
    const bool is_default = outputs.default_id && *outputs.default_id == device.id;
    std::string sort_name = unicode_lower(name);
    listed.push_back({AudioOutputDevice{device.id, std::move(name), is_default}, std::move(sort_name)});
  }
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    if (a.device.is_default != b.device.is_default) return a.device.is_default;
    return a.sort_name < b.sort_name;
  });
  std::vector<AudioOutputDevice> devices;
  devices.reserve(listed.size());
  for (auto& entry : listed) devices.push_back(std::move(entry.device));
  return devices;
}

bool device_exists_with_uid(const platform::OutputDevices& outputs, std::string_view uid) {
  return std::any_of(outputs.devices.begin(), outputs.devices.end(),
                     [uid](const platform::OutputDevice& device) { return device.channels > 0 && device.id == uid; });
}

Result<std::string, std::string> resolve_output_uid(const platform::OutputDevices& outputs,
                                                    const std::optional<std::string>& preferred) {
  const std::string wanted = preferred ? std::string(trim(*preferred)) : std::string();
  if (!wanted.empty()) {
    if (device_exists_with_uid(outputs, wanted)) return wanted;
    log::info(kAudioDevicesLogTarget, "preferred speaker disconnected; using system default", {{"uid", wanted}});
  }
  if (!outputs.default_id || outputs.default_id->empty()) return err(std::string("no default output device"));
  return *outputs.default_id;
}

}  // namespace voro::audio
