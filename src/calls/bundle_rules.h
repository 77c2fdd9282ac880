#pragma once
// What an application identity says about a program: which browser it is, whether it is a dictation tool,
// which conferencing platform it belongs to. Pure text rules over the identity.

#include <array>
#include <optional>
#include <string_view>

#include "calls/call_platform.h"

namespace voro::calls {

// Words that mark a dictation or transcription tool, found anywhere in the lower-cased identity.
inline constexpr std::array<std::string_view, 9> kDictationWords{
    "wispr",  "willow", "whisper", "dictat", "transcrib", "speechrecognition", "speech-recognition",
    "speech_to_text", "speech-to-text"};

bool is_safari_bundle(std::string_view bundle_id);
// The web content, networking and GPU helpers of the system web engine.
bool is_webkit_helper_bundle(std::string_view bundle_id);
// The browsers other than Safari whose microphone use may be a web meeting (Firefox and Zen included).
bool is_chromium_browser_bundle(std::string_view bundle_id);
bool is_dictation_app_identity(std::string_view text);
// A rule that looks for a word inside the id applies to reverse-DNS ids only; an id without a "." (a program's bare
// name) must be the whole word: "com.example.zoomhelper" is Zoom, "zoomer" is not.
std::optional<CallPlatform> platform_for_conferencing_bundle(std::string_view bundle_id);

}  // namespace voro::calls
