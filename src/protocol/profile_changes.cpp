#include "protocol/profile_changes.h"

#include "protocol/json/record.h"

namespace voro::protocol::memory {

const json::RecordDesc& describe(json::Tag<ProfileFactChange>) {
  static const json::RecordDesc desc = json::record<ProfileFactChange>("ProfileFactChange", {
      json::required<&ProfileFactChange::fact_key>("fact_key"),
      json::optional<&ProfileFactChange::old_value>("old_value"),
      json::required<&ProfileFactChange::new_value>("new_value"),
      json::required<&ProfileFactChange::change>("change"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ProfileMutationSummary>) {
  static const json::RecordDesc desc = json::record<ProfileMutationSummary>("ProfileMutationSummary", {
      json::required<&ProfileMutationSummary::id>("id"),
      json::required<&ProfileMutationSummary::kind>("kind"),
      json::required<&ProfileMutationSummary::summary>("summary"),
      json::required<&ProfileMutationSummary::at>("at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ProfileChangesResponse>) {
  static const json::RecordDesc desc = json::record<ProfileChangesResponse>("ProfileChangesResponse", {
      json::required<&ProfileChangesResponse::checkpoint_id>("checkpoint_id"),
      json::required<&ProfileChangesResponse::checkpoint_at>("checkpoint_at"),
      json::defaulted<&ProfileChangesResponse::facts_added>("facts_added"),
      json::defaulted<&ProfileChangesResponse::facts_changed>("facts_changed"),
      json::defaulted<&ProfileChangesResponse::facts_removed>("facts_removed"),
      json::defaulted<&ProfileChangesResponse::mutations>("mutations"),
      json::required<&ProfileChangesResponse::calls_count>("calls_count"),
      json::required<&ProfileChangesResponse::handoffs_count>("handoffs_count"),
  });
  return desc;
}

}  // namespace voro::protocol::memory
