#pragma once
// The records of batch transcription: POST /v1/transcribe with TranscribeRequest, answered by
// TranscribeResponse, which the transcription commands also hand to the web interface unchanged. The dictation
// stream's finish answers with the same response record.

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

// Which speech-to-text path produced a text.
enum class SttPath : std::uint8_t { kLocal, kCloud };
const json::EnumDesc& describe(json::Tag<SttPath>);

struct TranscribeRequest {
  std::string audio_base64;             // as the web interface recorded it; its format is not looked into
  std::optional<std::string> language;  // a language code; left out when none
};
const json::RecordDesc& describe(json::Tag<TranscribeRequest>);

struct TranscribeResponse {
  std::string text;
  SttPath path = SttPath::kLocal;
};
const json::RecordDesc& describe(json::Tag<TranscribeResponse>);

}  // namespace voro::protocol
