#include "scheduling/proposal_email.h"

#include <fmt/format.h>

#include "base/rfc3339.h"
#include "base/text.h"
#include "base/time_zone_label.h"
#include "base/unicode_text.h"
#include "scheduling/meeting_subject.h"
#include "scheduling/person_name.h"

namespace voro::scheduling {
namespace {

std::string greeting_name(std::string_view recipient_name) {
  const auto pieces = split_at(recipient_name, is_white_space);
  return format_person_name(pieces.empty() ? recipient_name : pieces.front());
}

std::string slot_block(const std::vector<protocol::ProposedSlot>& slots) {
  std::string lines;
  for (const auto& slot : slots) {
    if (!lines.empty()) lines.push_back('\n');
    lines += fmt::format("• {}", slot.label);
  }
  return lines.empty() ? std::string() : fmt::format("\n\n{}", lines);
}

// "A", "A and B", "A, B, and C" (with the comma before "and").
std::string joined_names(const std::vector<std::string>& names) {
  if (names.size() == 1) return names.front();
  if (names.size() == 2) return fmt::format("{} and {}", names[0], names[1]);
  std::string middle;
  for (std::size_t i = 1; i + 1 < names.size(); ++i) {
    if (!middle.empty()) middle += ", ";
    middle += names[i];
  }
  return fmt::format("{}, {}, and {}", names.front(), middle, names.back());
}

std::string team_block(const std::vector<protocol::SchedulingTeamMember>& internal_team) {
  std::vector<std::string> names;
  for (const auto& member : internal_team) {
    if (member.required) names.push_back(format_person_name(member.name));
  }
  if (names.empty()) return {};
  return fmt::format("\n{} from our team will join.\n", joined_names(names));
}

std::string_view closing(SchedulingProposalStyle style) {
  if (style == SchedulingProposalStyle::kOpen) {
    return "Just reply with a day and time that works for you — whatever is easiest.";
  }
  return "Reply with whichever works best for you. If none of these times work, please suggest a time that does.";
}

// The zone's label at a slot's start, saying the offset in which the slot's written wall-clock time is the instant
// booking gives it: the recipient, and the user booking the reply from wherever they are then, read the instant from
// the label alone. That offset is the zone's own at the start, except for a time the clocks skip: booked forward past
// the change, it is the time read in the offset before it.
std::string slot_zone_label(const protocol::ProposedSlot& slot, std::string_view tz_label,
                            const ReferenceTime& reference) {
  const auto start = parse_start(trim(slot.start_iso));
  if (!start) return label_stating_offset(tz_label, reference.offset_minutes);
  const UtcOffsetAt zone = offsets_of(reference);
  // The instant booking gives the start: a UTC start is a wall-clock time of the zone, any other keeps its own.
  const auto instant = instant_of(start->offset_minutes == 0 ? resolve_wall_clock(start->wall, zone) : *start);
  const auto told = static_cast<std::int32_t>(
      std::chrono::duration_cast<std::chrono::minutes>(instant_of({start->wall, 0}) - instant).count());
  if (told == reference.offset_minutes) return label_stating_offset(tz_label, told);
  std::optional<std::string> name;
  if (reference.name_at && zone(instant) == told) name = reference.name_at(instant);
  return label_stating_offset(tz_label_in_other_season(name, told), told);
}

}  // namespace

ProposalEmail build_email_body(std::string_view recipient_name, std::optional<std::string_view> company,
                               std::string_view team_name, std::string_view objective, std::int32_t minutes,
                               const std::vector<protocol::ProposedSlot>& slots,
                               const std::vector<protocol::SchedulingTeamMember>& internal_team,
                               std::string_view sign_off, SchedulingProposalStyle style) {
  return ProposalEmail{
      scheduling_meeting_subject(company, team_name, objective),
      fmt::format("Hi {},\n\n{}{}{}\n{}\n\nBest,\n{}", greeting_name(recipient_name),
                  scheduling_proposal_email_intro(style, minutes), slot_block(slots),
                  team_block(internal_team), closing(style), format_person_name(sign_off)),
  };
}

std::string relabelled_slot(std::string_view label, std::string_view tz_label) {
  const auto zone = trim(tz_label);
  const auto cut = label.rfind(" UTC");
  if (zone.empty() || cut == std::string_view::npos) return std::string(label);
  return fmt::format("{} {}", label.substr(0, cut), zone);
}

void normalize_slot_labels(std::vector<protocol::ProposedSlot>& slots, std::string_view tz_label,
                           const ReferenceTime& reference) {
  if (trim(tz_label).empty()) return;
  for (auto& slot : slots) slot.label = relabelled_slot(slot.label, slot_zone_label(slot, tz_label, reference));
}

}  // namespace voro::scheduling
