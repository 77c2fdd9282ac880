#include "protocol/email_sync.h"

#include "protocol/json/record.h"

namespace voro::protocol::memory {

const json::EnumDesc& describe(json::Tag<EmailSyncPhase>) {
  static const json::EnumDesc desc =
      json::enumeration<EmailSyncPhase>({"idle", "backfilling", "forward", "error"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<EmailSyncStatusResponse>) {
  static const json::RecordDesc desc = json::record<EmailSyncStatusResponse>("EmailSyncStatusResponse", {
      json::required<&EmailSyncStatusResponse::connected>("connected"),
      json::required<&EmailSyncStatusResponse::phase>("phase"),
      json::required<&EmailSyncStatusResponse::threads_processed>("threads_processed"),
      json::required<&EmailSyncStatusResponse::threads_total_estimate>("threads_total_estimate"),
      json::required<&EmailSyncStatusResponse::facts_written>("facts_written"),
      json::required<&EmailSyncStatusResponse::last_sync_at>("last_sync_at"),
      json::optional<&EmailSyncStatusResponse::last_error>("last_error"),
  });
  return desc;
}

}  // namespace voro::protocol::memory
