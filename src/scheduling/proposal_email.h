#pragma once
// The e-mail that proposes meeting times to an outside recipient.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/scheduling_proposal.h"
#include "scheduling/proposal_style.h"
#include "scheduling/reference_time.h"

namespace voro::scheduling {

struct ProposalEmail {
  std::string subject;
  std::string body;
};

// Subject and body of the proposal. The slots are listed by label in the order offered; of the internal team only
// the members whose `required` is true are named, in team order.
ProposalEmail build_email_body(std::string_view recipient_name, std::optional<std::string_view> company,
                               std::string_view team_name, std::string_view objective, std::int32_t minutes,
                               const std::vector<protocol::ProposedSlot>& slots,
                               const std::vector<protocol::SchedulingTeamMember>& internal_team,
                               std::string_view sign_off, SchedulingProposalStyle style);

// A slot label shown in the user's zone: from its last " UTC" on, the label is replaced by the trimmed zone label
// ("Tue 10:00 UTC-5" with "ET" gives "Tue 10:00 ET"). A blank zone label or a label without " UTC" is kept.
std::string relabelled_slot(std::string_view label, std::string_view tz_label);

// Every slot's label relabelled in the zone as it stands at that slot's start, in the offset booking gives that start,
// in place: `tz_label` (today's) while that offset is today's, else the label of the other season ("ACST", "UTC-4"),
// so a slot after the clocks change tells the customer the offset it is booked in. A zone name is followed by that
// offset ("Mon Apr 5, 10:00 AM NZST (UTC+12)"), so the label alone reads back to the same instant from any zone. A
// start that cannot be read takes `tz_label` with today's offset; a blank `tz_label` changes nothing.
void normalize_slot_labels(std::vector<protocol::ProposedSlot>& slots, std::string_view tz_label,
                           const ReferenceTime& reference);

}  // namespace voro::scheduling
