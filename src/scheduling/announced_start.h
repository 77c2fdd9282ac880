#pragma once
// The instant a sent proposal told its recipient for one of its times. The service writes a proposed start in UTC
// as the wall-clock time of the zone the proposal was written in, and the e-mail named that zone in the slot's
// label. When the user books the recipient's choice from another zone (or another season's rules cannot be known),
// reading that wall-clock time in the user's zone of today would book another hour than the recipient accepted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scheduling/reference_time.h"

namespace voro::scheduling {

// What a stored proposal says of the zone it was written in; a reply notification says neither.
struct ProposalZone {
  std::optional<std::int32_t> offset_minutes;  // the proposer's offset when the proposal was made
  std::optional<std::string> made_at;          // when it was made (RFC 3339)
};

// The start `start_iso` as the recipient was told it, written so that every reader of a start (the booking's
// anchoring of UTC starts, the page's date fields) takes the same instant. A start with an offset of its own is that
// instant and is kept. A UTC start is a wall-clock time read in, first, the offset `label` states in any written form
// ("GMT-4", "UTC-05:00"). Else, when the label names a zone by its letters alone ("EDT"), in the offset those letters
// stand for where the proposal was written: the local zone's own when it was written here and the letters are this
// zone's at that time; else the one offset the letters stand for, or, for letters of several zones ("IST", "ET"), the
// one within an hour of the proposal's offset. Else, without letters, in the proposal's offset when it was written
// elsewhere, or in the local zone as it stands at that date. When that instant differs from the local reading, it
// comes back in the local offset then (or the stated one, when the local offset is zero and would read as UTC
// wall-clock time); otherwise, or when the start cannot be read, the text is kept. None when the label's letters
// leave the instant unknown: the user is asked for the time rather than booked at a guess.
std::optional<std::string> announced_start(std::string_view start_iso, std::string_view label,
                                           const ProposalZone& proposal, const ZoneRules& local);

}  // namespace voro::scheduling
