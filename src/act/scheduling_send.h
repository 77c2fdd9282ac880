#pragma once
// From the reviewed proposal card to the sent e-mail, and from a chosen time to the booked event. Sending goes out
// through the user's Gmail connection and then registers the proposal with the Voro service, which watches the
// thread for the reply; booking creates the calendar event at once (no pending action) and marks the proposal
// booked. Neither undoes a partial effect: the e-mail or the event stays when the later request fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "act/client_source.h"
#include "act/compose.h"
#include "act/crm_step_runner.h"
#include "base/result.h"
#include "net/runtime.h"
#include "protocol/action_plan.h"
#include "protocol/scheduling_proposal.h"
#include "scheduling/reference_time.h"

namespace voro::act {

inline constexpr std::string_view kProposalSentText = "Proposal sent — waiting for their reply.";
// A proposal whose send Gmail took but has not confirmed: registered, and told as not yet sent.
inline constexpr std::string_view kProposalPendingText =
    "Send status pending: Gmail hasn't confirmed the proposal went out. Check Sent before sending it again.";

// The thread and message ids of a sent Gmail message, each none when the provider's answer does not give it as a
// string.
struct GmailIds {
  std::optional<std::string> thread_id;
  std::optional<std::string> message_id;
};
// Reads the provider's message as JSON: the top-level keys first, then the same ids under "data"; the first key
// present decides, so a null there means no id.
GmailIds extract_gmail_ids(std::string_view message);

// The proposal card's fields as the user left them.
struct ProposalToSend {
  std::string subject;
  std::string body;
  std::string recipient_email;
  std::string recipient_name;
  std::optional<std::string> company_name;
  std::optional<std::string> contact_id;
  std::optional<std::string> company_id;
  std::vector<protocol::ProposedSlot> proposed_slots;
  std::int32_t duration_minutes = 0;
  std::vector<protocol::SchedulingTeamMember> internal_team;
  std::optional<protocol::SchedulingProposalStyle> style;  // none: the default style
  std::optional<std::int32_t> tz_offset_minutes;
};

protocol::SchedulingProposalCreateRequest proposal_registration(ProposalToSend proposal, GmailIds ids);

// Sends the e-mail through the first "gmail" connection, registers the proposal, sets Capturing.
net::Task<Result<std::string, std::string>> send_scheduling_proposal(ClientSource clients, SetVoroState set_state,
                                                                     ProposalToSend proposal);

// A chosen time to book.
struct SlotToBook {
  std::string proposal_id;
  std::string title;
  std::string start_iso;
  std::int64_t duration_minutes = 0;
  std::string recipient_email;
  std::vector<protocol::SchedulingTeamMember> internal_team;
  bool add_meet = false;
};

// The recipient, then every required member with an address, each address once ignoring ASCII case.
std::vector<std::string> booking_attendees(const std::string& recipient_email,
                                           const std::vector<protocol::SchedulingTeamMember>& team);
// One calendar-create step "Book {title}" with a UTC start read as local wall-clock time in the offset of its date.
protocol::ActionPlan booking_plan(const SlotToBook& slot, const scheduling::UtcOffsetAt& offset_at);

// Creates the event, marks the proposal booked (no event id), sets Capturing; answers the execution's text.
net::Task<Result<std::string, std::string>> book_scheduling_slot(ClientSource clients, SetVoroState set_state,
                                                                 CrmStepRunner* crm,
                                                                 scheduling::ReferenceTime reference, SlotToBook slot);

}  // namespace voro::act
