#include "dictation/flow.h"

#include <algorithm>

#include "base/log.h"

namespace voro::dictation {
namespace {

constexpr std::string_view kFlowLogTarget = "voro_input";

// Unicode scalar values of valid UTF-8: every byte that does not continue a sequence starts one.
std::size_t count_chars(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

}  // namespace

std::string FlowError::text() const {
  return std::visit(
      [](const auto& cause) {
        using Cause = std::decay_t<decltype(cause)>;
        return fmt::format("{}: {}", std::is_same_v<Cause, SttError> ? "stt" : "paste", cause.text());
      },
      failure);
}

Result<std::string, SttError> LocalWhisperStub::transcribe(std::span<const std::byte> audio) const {
  if (audio.empty()) return err(SttError{"no audio buffered"});
  return fmt::format("[local whisper stub] {} bytes transcribed", audio.size());
}

Result<void, PasteError> StubPasteBackend::paste(const std::string& text) const {
  log::info(kFlowLogTarget, "flow paste stub", {{"text_chars", count_chars(text)}});
  return {};
}

}  // namespace voro::dictation
