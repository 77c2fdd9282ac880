#include "protocol/scheduling_reply.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<SchedulingReplyNotification>) {
  using R = SchedulingReplyNotification;
  static const json::RecordDesc desc = json::record<R>("SchedulingReplyNotification", {
      json::required<&R::proposal_id>("proposal_id"),
      json::required<&R::recipient_name>("recipient_name"),
      json::optional<&R::company_name>("company_name"),
      json::required<&R::reply_snippet>("reply_snippet"),
      json::optional<&R::slot_index>("slot_index"),
      json::required<&R::ambiguous>("ambiguous"),
      json::optional<&R::selected_start_iso>("selected_start_iso"),
      json::required<&R::duration_minutes>("duration_minutes"),
      json::required<&R::recipient_email>("recipient_email"),
      json::required<&R::proposed_slots>("proposed_slots"),
      json::defaulted<&R::internal_team>("internal_team"),
      json::optional<&R::subject>("subject"),
      json::defaulted<&R::calendar_checked>("calendar_checked"),
      json::defaulted<&R::calendar_conflict>("calendar_conflict"),
      json::optional<&R::conflict_event_title>("conflict_event_title"),
      json::defaulted<&R::alternative_slots>("alternative_slots"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SchedulingCheckRepliesResponse>) {
  static const json::RecordDesc desc =
      json::record<SchedulingCheckRepliesResponse>("SchedulingCheckRepliesResponse", {
          json::required<&SchedulingCheckRepliesResponse::connected>("connected"),
          json::defaulted<&SchedulingCheckRepliesResponse::notifications>("notifications"),
      });
  return desc;
}

}  // namespace voro::protocol
