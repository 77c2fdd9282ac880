#pragma once
// The hold-to-talk pipeline: speech goes to a speech-to-text backend, the text may be marked for later polishing,
// and the result goes to a paste backend. This build has only stub backends: a speech backend that reports how
// many bytes it was given and a paste backend that only logs. Dictation proper does not use this pipeline.
//
//   const dictation::StubFlowController flow{.polish = false};
//   auto text = flow.run(audio);        // "[local whisper stub] 22 bytes transcribed", or a FlowError

#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "base/result.h"

namespace voro::dictation {

// The fixed audio of the command that runs the pipeline.
inline constexpr std::string_view kFlowHoldAudio = "flow-hotkey-audio-stub";

struct SttError {
  std::string message;
  std::string text() const { return message; }
};
struct PasteError {
  std::string message;
  std::string text() const { return fmt::format("paste failed: {}", message); }
};

// "stt: {}" or "paste: {}" around the failed stage's own text.
struct FlowError {
  std::variant<SttError, PasteError> failure;
  std::string text() const;
};

template <class S>
concept SttBackend = requires(const S& stt, std::span<const std::byte> audio) {
  { stt.transcribe(audio) } -> std::same_as<Result<std::string, SttError>>;
};
template <class P>
concept PasteBackend = requires(const P& paste, const std::string& text) {
  { paste.paste(text) } -> std::same_as<Result<void, PasteError>>;
};

// Empty audio fails with "no audio buffered"; otherwise "[local whisper stub] {} bytes transcribed".
struct LocalWhisperStub {
  Result<std::string, SttError> transcribe(std::span<const std::byte> audio) const;
};

// Logs "flow paste stub" with the text's length in characters; never fails.
struct StubPasteBackend {
  Result<void, PasteError> paste(const std::string& text) const;
};

// Read-only while it runs, so runs may share one controller.
template <SttBackend S, PasteBackend P>
struct FlowController {
  bool polish = false;
  S stt;
  P paste;

  Result<std::string, FlowError> run(std::span<const std::byte> audio) const {
    auto text = stt.transcribe(audio);
    if (!text) return err(FlowError{std::move(text.error())});
    std::string delivered = polish ? fmt::format("{} [polish via gateway deferred]", *text) : std::move(*text);
    if (auto pasted = paste.paste(delivered); !pasted) return err(FlowError{std::move(pasted.error())});
    return delivered;
  }
};

using StubFlowController = FlowController<LocalWhisperStub, StubPasteBackend>;

}  // namespace voro::dictation
