#pragma once
// The customer's voice of a demo call: the Voro service voices a CRM contact's scripted lines, and the program
// plays them into the running live call stream as the customer lane, paced like live audio (3200 bytes, then
// 100 ms; 900 ms between lines). Playback ends after the last line, when the stream ends, or at the first error.

#include <string>
#include <vector>

#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "protocol/json/record.h"

namespace voro::crm {

inline constexpr std::string_view kDemoVoicePath = "/v1/calls/demo/customer-voice";

// One line: what it says (not played) and its audio, base64 of 16 kHz mono signed 16-bit little-endian PCM.
struct DemoVoiceLine {
  std::string text;
  std::string audio_base64;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<DemoVoiceLine>);

struct DemoVoiceResponse {
  std::string contact_name;
  std::string voice_model;
  std::vector<DemoVoiceLine> lines;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<DemoVoiceResponse>);

// `play_demo_customer_voice`.
void register_demo_voice_command(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::crm
