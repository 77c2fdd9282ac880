#pragma once
// Following a sent proposal: the Voro service watches its thread and reads the reply; these ask it for new
// replies, record the time the user picked, and list the proposals replied to and still waiting. Nothing is kept
// here: every answer is what the service holds at that moment, shown as reply cards.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "act/client_source.h"
#include "act/preview.h"
#include "base/result.h"
#include "net/runtime.h"
#include "platform/event_emitter.h"
#include "protocol/scheduling_proposal.h"
#include "protocol/scheduling_reply.h"
#include "scheduling/reference_time.h"

namespace voro::act {

inline constexpr std::string_view kSchedulingReplyEvent = "voro://scheduling-reply";

// The three ways a reply card is built: from a new reply, from a proposal of the replied list, and from the
// proposal answered to a slot selection ("Call with {name}", never ambiguous). A card's offered and chosen starts
// are the instants the recipient was told (see announced_start), read against the local zone `local`, so that the
// card shows and the booking books the time they accepted wherever the user is now. A start whose instant cannot
// be known is left empty: the card asks the user for the time in their own zone instead of booking a guess.
SchedulingReplyPreview notification_reply_preview(protocol::SchedulingReplyNotification reply,
                                                  const scheduling::ZoneRules& local);
SchedulingReplyPreview proposal_to_reply_preview(protocol::SchedulingProposalResponse proposal,
                                                 const scheduling::ZoneRules& local);
SchedulingReplyPreview selected_slot_preview(protocol::SchedulingProposalResponse proposal,
                                             const scheduling::ZoneRules& local);

// Asks the service to look for replies now; the first card, when there is one, is also announced to the pages.
net::Task<Result<std::vector<SchedulingReplyPreview>, std::string>> check_scheduling_replies(
    ClientSource clients, std::shared_ptr<platform::EventEmitter> events, scheduling::ZoneRules local);
net::Task<Result<SchedulingReplyPreview, std::string>> select_scheduling_slot(ClientSource clients,
                                                                              std::string proposal_id,
                                                                              std::uint64_t slot_index,
                                                                              scheduling::ZoneRules local);
net::Task<Result<std::vector<SchedulingReplyPreview>, std::string>> list_replied_proposals(
    ClientSource clients, scheduling::ZoneRules local);
net::Task<Result<std::vector<protocol::SchedulingProposalResponse>, std::string>> list_waiting_proposals(
    ClientSource clients);

}  // namespace voro::act
