#include "platform/text_targets.h"

#include "base/text.h"

namespace voro::platform {
namespace {

std::optional<std::string> latin1_of(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_utf8_at(text, i);
    if (!decoded || decoded->first > 0xff) return std::nullopt;
    out.push_back(static_cast<char>(decoded->first));
    i += decoded->second;
  }
  return out;
}

}  // namespace

std::vector<PasteboardEntry> text_targets(std::string_view text) {
  std::vector<PasteboardEntry> entries{{"UTF8_STRING", std::string(text)},
                                       {"text/plain;charset=utf-8", std::string(text)},
                                       {"TEXT", std::string(text)}};
  if (auto latin1 = latin1_of(text)) entries.push_back({"STRING", std::move(*latin1)});
  return entries;
}

}  // namespace voro::platform
