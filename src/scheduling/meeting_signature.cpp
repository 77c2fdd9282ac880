#include "scheduling/meeting_signature.h"

#include <array>

#include "base/text.h"

namespace voro::scheduling {
namespace {

constexpr std::string_view kSignature = "Sent with Voro";
constexpr std::array<std::string_view, 2> kSignatureLines = {"sent with voro", "sent by voro"};
constexpr std::array<std::string_view, 3> kLeadingDashes = {"-", "–", "—"};

bool is_signature_line(std::string_view line) {
  auto text = trim(line);
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const auto dash : kLeadingDashes) {
      if (text.starts_with(dash)) {
        text.remove_prefix(dash.size());
        stripped = true;
      }
    }
  }
  const std::string lowered = ascii_lower(trim(text));
  for (const auto signature : kSignatureLines) {
    if (lowered == signature) return true;
  }
  return false;
}

}  // namespace

std::string ensure_voro_meeting_signature(std::optional<std::string_view> description) {
  const std::string_view text = description.value_or(std::string_view{});
  std::string kept;
  bool first = true;
  for (std::size_t start = 0; start <= text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!is_signature_line(line)) {
      if (!first) kept.push_back('\n');
      kept.append(line);
      first = false;
    }
    start = end + 1;
  }
  const auto body = trim(kept);
  if (body.empty()) return std::string(kSignature);
  return std::string(body) + "\n\n— " + std::string(kSignature);
}

}  // namespace voro::scheduling
