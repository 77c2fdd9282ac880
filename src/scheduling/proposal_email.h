#pragma once
// The e-mail that proposes meeting times to an outside recipient.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scheduling/proposal_style.h"

namespace voro::scheduling {

struct ProposalEmail {
  std::string subject;
  std::string body;
};

// Subject and body of the proposal. `slot_labels` are the labels of the offered slots in the order offered;
// `required_member_names` the names of the team members who must attend, in team order (members that are not
// required are left out by the caller).
ProposalEmail build_email_body(std::string_view recipient_name, std::optional<std::string_view> company,
                               std::string_view team_name, std::string_view objective, std::int32_t minutes,
                               const std::vector<std::string>& slot_labels,
                               const std::vector<std::string>& required_member_names, std::string_view sign_off,
                               SchedulingProposalStyle style);

// A slot label shown in the user's zone: from its last " UTC" on, the label is replaced by the trimmed zone label
// ("Tue 10:00 UTC-5" with "ET" gives "Tue 10:00 ET"). A blank zone label or a label without " UTC" is kept.
std::string relabelled_slot(std::string_view label, std::string_view tz_label);

}  // namespace voro::scheduling
