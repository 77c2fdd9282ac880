#include "scheduling/announced_start.h"

#include <cstdlib>
#include <vector>

#include "base/rfc3339.h"
#include "base/text.h"
#include "base/time_zone_label.h"

namespace voro::scheduling {
namespace {

using std::chrono::system_clock;

// Whether the proposal was written in the local zone: the zone had the proposer's offset when it was made (or, with
// no readable time of making, at the slot itself).
bool made_in_local_zone(const ProposalZone& proposal, const UtcOffsetAt& local, system_clock::time_point slot) {
  auto when = slot;
  if (proposal.made_at) {
    if (const auto made = parse_start(trim(*proposal.made_at))) when = instant_of(*made);
  }
  return local(when) == proposal.offset_minutes;
}

// The offset the recipient was told a start in: `known` false when it cannot be worked out; no offset for the local
// zone's own reading.
struct Told {
  bool known = true;
  std::optional<std::int32_t> offset;
};

// The offset that a zone's letters alone stand for. Letters this zone shows at the slot (or its generic name for
// the offset, "ET") mean this zone's reading when the proposal was written here or nobody says where; otherwise the
// letters' own offset, one of several chosen by the proposal's offset.
Told told_by_letters(std::string_view letters, const ProposalZone& proposal, const ZoneRules& local,
                     system_clock::time_point read_here) {
  const bool written_here = !proposal.offset_minutes || made_in_local_zone(proposal, local.offset_at, read_here);
  if (written_here) {
    const auto here_name = local.name_at ? local.name_at(read_here) : std::nullopt;
    const bool named_here = (here_name && *here_name == letters) ||
                            tz_label_for_offset(local.offset_at(read_here)) == letters;
    if (named_here) return {};
  }
  const std::vector<long> offsets = offsets_named_by_letters(letters);
  if (offsets.size() == 1) return {true, clamp_offset_minutes(static_cast<std::int32_t>(offsets.front()))};
  if (proposal.offset_minutes) {
    std::vector<long> near;
    for (const long offset : offsets) {
      if (std::labs(offset - *proposal.offset_minutes) <= 60) near.push_back(offset);
    }
    if (near.size() == 1) return {true, clamp_offset_minutes(static_cast<std::int32_t>(near.front()))};
  }
  return {false, std::nullopt};
}

Told told_offset(std::string_view label, const ProposalZone& proposal, const ZoneRules& local,
                 system_clock::time_point read_here) {
  const LabelZone zone = label_zone(label);
  if (zone.offset_minutes) return {true, clamp_offset_minutes(static_cast<std::int32_t>(*zone.offset_minutes))};
  if (zone.letters) return told_by_letters(*zone.letters, proposal, local, read_here);
  if (proposal.offset_minutes && !made_in_local_zone(proposal, local.offset_at, read_here)) {
    return {true, clamp_offset_minutes(*proposal.offset_minutes)};
  }
  return {};
}

}  // namespace

std::optional<std::string> announced_start(std::string_view start_iso, std::string_view label,
                                           const ProposalZone& proposal, const ZoneRules& local) {
  const auto start = parse_start(trim(start_iso));
  if (!start || start->offset_minutes != 0) return std::string(start_iso);
  const auto read_here = instant_of(resolve_wall_clock(start->wall, local.offset_at));
  const Told told = told_offset(label, proposal, local, read_here);
  if (!told.known) return std::nullopt;
  if (!told.offset) return std::string(start_iso);
  const auto instant = instant_of(Rfc3339DateTime{start->wall, *told.offset});
  if (instant == read_here) return std::string(start_iso);
  // Written in the local offset then, so the card shows local time. A zero offset would be read again as local
  // wall-clock time by the booking: then the told one, or, when that is zero too (a UTC time the local clocks show
  // twice), the offset the local zone would have read it in; any offset but zero names the same instant.
  const std::int32_t here = local.offset_at(instant);
  const auto misread = std::chrono::duration_cast<std::chrono::minutes>(instant - read_here).count();
  const std::int32_t written = here != 0 ? here : *told.offset != 0 ? *told.offset : static_cast<std::int32_t>(misread);
  Rfc3339DateTime result = in_offset(instant, written);
  result.wall.nanosecond = start->wall.nanosecond;
  return format_rfc3339(result.wall, result.offset_minutes);
}

}  // namespace voro::scheduling
