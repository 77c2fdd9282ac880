#pragma once
// The output devices the settings offer as the call's speaker, and the choice of the output whose audio the
// tap records. Pure rules over the platform's device list, so they read the same on every platform.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/audio_capture.h"
#include "protocol/json/record.h"

namespace voro::audio {

// The name of the program's own tap devices; the output list hides them.
inline constexpr std::string_view kTapDeviceName = "Voro call tap";

struct AudioOutputDevice {
  std::string id;
  std::string name;
  bool is_default = false;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<AudioOutputDevice>);

// Devices with output channels, without the program's own tap devices and other aggregates; the default first,
// then by lower-cased name.
std::vector<AudioOutputDevice> list_output_devices(const platform::OutputDevices& outputs);

// Whether a device with output channels has exactly this id.
bool device_exists_with_uid(const platform::OutputDevices& outputs, std::string_view uid);

// The preferred output (trimmed) while it exists, else the default output.
Result<std::string, std::string> resolve_output_uid(const platform::OutputDevices& outputs,
                                                    const std::optional<std::string>& preferred);

}  // namespace voro::audio
