#include "protocol/transcription.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::EnumDesc& describe(json::Tag<SttPath>) {
  static const json::EnumDesc desc = json::enumeration<SttPath>({"local", "cloud"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<TranscribeRequest>) {
  static const json::RecordDesc desc = json::record<TranscribeRequest>("TranscribeRequest", {
      json::required<&TranscribeRequest::audio_base64>("audio_base64"),
      json::optional<&TranscribeRequest::language>("language"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<TranscribeResponse>) {
  static const json::RecordDesc desc = json::record<TranscribeResponse>("TranscribeResponse", {
      json::required<&TranscribeResponse::text>("text"),
      json::required<&TranscribeResponse::path>("path"),
  });
  return desc;
}

}  // namespace voro::protocol
