#pragma once
// How a proposal e-mail words its offer of times, chosen from the words of the request.

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/scheduling_proposal.h"

namespace voro::scheduling {

using protocol::SchedulingProposalStyle;

SchedulingProposalStyle infer_scheduling_proposal_style(std::string_view intent);

// The sentence that opens the proposal e-mail, naming the call's length in minutes.
std::string scheduling_proposal_email_intro(SchedulingProposalStyle style, std::int32_t minutes);

}  // namespace voro::scheduling
