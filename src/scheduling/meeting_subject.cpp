#include "scheduling/meeting_subject.h"

#include <array>

#include <fmt/format.h>

#include "base/text.h"
#include "protocol/team.h"

namespace voro::scheduling {
namespace {

struct ObjectiveKeyword {
  std::string_view keyword;
  std::string_view objective;
};
// Tried in order; the first keyword found decides.
constexpr std::array<ObjectiveKeyword, 6> kObjectiveKeywords = {{
    {"demo", "Demo"},
    {"discovery", "Discovery"},
    {"intro", "Intro"},
    {"deal", "Deal review"},
    {"sync", "Sync"},
    {"follow", "Follow-up"},
}};
constexpr std::string_view kDefaultObjective = "Intro";

std::string_view trimmed_or(std::optional<std::string_view> text, std::string_view fallback) {
  const auto trimmed = text ? trim(*text) : std::string_view{};
  return trimmed.empty() ? fallback : trimmed;
}

}  // namespace

std::string scheduling_meeting_subject(std::optional<std::string_view> company, std::optional<std::string_view> team,
                                       std::string_view objective) {
  const std::string fallback_team = protocol::default_team_name();
  return fmt::format("{} <> {}: {}", trimmed_or(company, "Meeting"), trimmed_or(team, fallback_team),
                     trimmed_or(objective, kDefaultObjective));
}

std::string default_meeting_objective(std::string_view intent) {
  const std::string lowered = ascii_lower(intent);
  for (const auto& [keyword, objective] : kObjectiveKeywords) {
    if (contains(lowered, keyword)) return std::string(objective);
  }
  return std::string(kDefaultObjective);
}

}  // namespace voro::scheduling
