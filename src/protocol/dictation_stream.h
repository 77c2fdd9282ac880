#pragma once
// The text messages of the dictation WebSocket /v1/dictation/stream. Audio travels in binary frames outside these
// records; every text frame holds exactly one message, tagged by its "type" key. The program writes client
// messages and reads server messages.

#include <string>
#include <variant>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

// The service accepted the stream and waits for audio. Any further keys are skipped.
struct DictationStreamReady {};
const json::RecordDesc& describe(json::Tag<DictationStreamReady>);

// A provisional transcript of the speech so far.
struct DictationStreamInterim {
  std::string text;
};
const json::RecordDesc& describe(json::Tag<DictationStreamInterim>);

struct DictationStreamFinal {
  std::string text;
};
const json::RecordDesc& describe(json::Tag<DictationStreamFinal>);

// The service failed the dictation; `code` and `message` are its own vocabulary.
struct DictationStreamError {
  std::string code;
  std::string message;
};
const json::RecordDesc& describe(json::Tag<DictationStreamError>);

// Tags "ready", "interim", "final", "error".
struct DictationStreamServerMessage
    : std::variant<DictationStreamReady, DictationStreamInterim, DictationStreamFinal, DictationStreamError> {
  using variant::variant;
};
const json::UnionDesc& describe(json::Tag<DictationStreamServerMessage>);

// The audio is complete: the service is to send the final text.
struct DictationStreamFinish {};
const json::RecordDesc& describe(json::Tag<DictationStreamFinish>);

// The dictation is abandoned: no text is wanted.
struct DictationStreamCancel {};
const json::RecordDesc& describe(json::Tag<DictationStreamCancel>);

// Tags "finish", "cancel"; written as {"type":"finish"} and {"type":"cancel"}.
struct DictationStreamClientMessage : std::variant<DictationStreamFinish, DictationStreamCancel> {
  using variant::variant;
};
const json::UnionDesc& describe(json::Tag<DictationStreamClientMessage>);

}  // namespace voro::protocol
