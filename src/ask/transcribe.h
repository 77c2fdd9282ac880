#pragma once
// Batch transcription of a recorded clip: POST "/v1/transcribe" with the clip's base64 exactly as received and the
// language "en", through the gateway's fresh client. Errors are the texts the page shows.

#include <cstddef>
#include <string>

#include "ask/gateway.h"
#include "base/result.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "protocol/transcription.h"

namespace voro::ask {

// The base64 length of 6 MiB, plus 4; measured on the trimmed text.
inline constexpr std::size_t kMaxTranscribeBase64Bytes = 8'388'612;
inline constexpr std::string_view kAudioTooLarge = "Dictation audio is limited to 6 MB";

net::Task<Result<protocol::TranscribeResponse, std::string>> transcribe_audio(ipc::App& app, GatewayHandle& gateway,
                                                                             net::Runtime& runtime,
                                                                             std::string audio_base64);

}  // namespace voro::ask
