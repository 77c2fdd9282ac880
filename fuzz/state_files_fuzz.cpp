// The state files read back at start: preferences and the onboarding state. Whatever a file holds reads as a
// record or as damaged, and a record read is written back in the files' own layout and reads the same again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/json/record.h"
#include "record_check.h"
#include "services/app_prefs.h"
#include "services/state_file.h"
#include "team/onboarding_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  namespace json = voro::protocol::json;
  switch (data[0] % 3) {
    case 0:
      if (const auto prefs = voro::services::parse_preferences(text)) {
        const std::string written = voro::services::format_preferences(*prefs);
        const auto again = voro::services::parse_preferences(written);
        if (!again || voro::services::format_preferences(*again) != written) std::abort();
      }
      break;
    case 1:
      voro::fuzz::read_and_round_trip<voro::team::OnboardingState>(text);
      break;
    default:
      // The layout keeps the JSON it lays out.
      if (const auto value = json::parse<nlohmann::json>(text)) {
        const std::string compact = json::to_text(*value);
        const auto laid_out = json::parse<nlohmann::json>(voro::services::indent_json(compact));
        if (!laid_out || json::to_text(*laid_out) != compact) std::abort();
      }
      break;
  }
  return 0;
}
