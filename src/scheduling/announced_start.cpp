#include "scheduling/announced_start.h"

#include "base/rfc3339.h"
#include "base/text.h"
#include "base/time_zone_label.h"

namespace voro::scheduling {
namespace {

// Whether the proposal was written in the local zone: the zone had the proposer's offset when it was made (or, with
// no readable time of making, at the slot itself).
bool made_in_local_zone(const ProposalZone& proposal, const UtcOffsetAt& local,
                        std::chrono::system_clock::time_point slot) {
  auto when = slot;
  if (proposal.made_at) {
    if (const auto made = parse_start(trim(*proposal.made_at))) when = instant_of(*made);
  }
  return local(when) == proposal.offset_minutes;
}

}  // namespace

std::string announced_start(std::string_view start_iso, std::string_view label, const ProposalZone& proposal,
                            const UtcOffsetAt& local) {
  const auto start = parse_start(trim(start_iso));
  if (!start || start->offset_minutes != 0) return std::string(start_iso);
  const auto read_here = instant_of(resolve_wall_clock(start->wall, local));
  std::optional<std::int32_t> told;
  if (const auto stated = offset_stated_by_label(label)) {
    told = clamp_offset_minutes(static_cast<std::int32_t>(*stated));
  } else if (proposal.offset_minutes && !made_in_local_zone(proposal, local, read_here)) {
    told = clamp_offset_minutes(*proposal.offset_minutes);
  }
  if (!told) return std::string(start_iso);
  const auto instant = instant_of(Rfc3339DateTime{start->wall, *told});
  if (instant == read_here) return std::string(start_iso);
  // Written in the local offset then, so the card shows local time. A zero offset would be read again as local
  // wall-clock time by the booking: then the told one, or, when that is zero too (a UTC time the local clocks show
  // twice), the offset the local zone would have read it in; any offset but zero names the same instant.
  const std::int32_t here = local(instant);
  const auto misread = std::chrono::duration_cast<std::chrono::minutes>(instant - read_here).count();
  const std::int32_t written = here != 0 ? here : *told != 0 ? *told : static_cast<std::int32_t>(misread);
  Rfc3339DateTime result = in_offset(instant, written);
  result.wall.nanosecond = start->wall.nanosecond;
  return format_rfc3339(result.wall, result.offset_minutes);
}

}  // namespace voro::scheduling
