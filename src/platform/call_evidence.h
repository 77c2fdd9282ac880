#pragma once
// What call detection can observe of the machine: which programs are audio clients (recording or playing),
// which processes run, whether Zoom's media sockets are open, whether the default microphone is in use and
// the titles of the frontmost window and of a program's windows. Every query turns its own failure into "nothing found"; none changes state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::platform {

// One program that the sound server knows as an audio client.
struct ProcessMicInput {
  std::string bundle_id;  // the program's application identity; empty when the sound server names none
  std::int32_t pid = 0;
  bool input_active = false;   // it records from a microphone
  bool output_active = false;  // it plays audio

  bool operator==(const ProcessMicInput&) const = default;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<ProcessMicInput>);

class CallEvidence {
 public:
  virtual ~CallEvidence() = default;

  // Whether this system can list audio clients per process; the answer does not change while the process runs.
  virtual bool process_mic_api_available() = 0;
  // Every audio client, in the sound server's order; empty when the list cannot be read.
  virtual std::vector<ProcessMicInput> processes_using_input() = 0;
  // Whether the default input device is running for any program; none when that cannot be told.
  virtual std::optional<bool> input_device_running() = 0;
  // Whether a running process is the program named `name` ("Google Chrome", "CptHost"): its whole name is
  // compared, never a part of it or its other arguments, ignoring letter case.
  virtual bool process_name_matches(std::string_view name) = 0;
  // Whether Zoom's media path is open: a Zoom process holds UDP sockets.
  virtual bool zoom_udp_media_active() = 0;
  // The frontmost window's title; none without a frontmost window.
  virtual std::optional<std::string> frontmost_window_title() = 0;
  // The non-empty titles of the top-level windows of the program named `program` (named as for
  // process_name_matches), front to back; empty when it shows none or the windows cannot be read.
  virtual std::vector<std::string> window_titles(std::string_view program) = 0;
};

}  // namespace voro::platform
