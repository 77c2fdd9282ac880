#pragma once
// The state of the Voro service's sync of the user's mailbox, from which it builds relationship context for the
// account memory: the answer of GET /v1/email/sync-status and of POST /v1/email/sync-now alike.

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/json/descriptor.h"

namespace voro::protocol::memory {

enum class EmailSyncPhase : std::uint8_t { kIdle, kBackfilling, kForward, kError };
const json::EnumDesc& describe(json::Tag<EmailSyncPhase>);

struct EmailSyncStatusResponse {
  bool connected = false;
  EmailSyncPhase phase = EmailSyncPhase::kIdle;
  std::uint32_t threads_processed = 0;
  std::uint32_t threads_total_estimate = 0;  // 0 when the service has no estimate
  std::uint32_t facts_written = 0;
  std::string last_sync_at;
  std::optional<std::string> last_error;  // a message for the user
};
const json::RecordDesc& describe(json::Tag<EmailSyncStatusResponse>);

}  // namespace voro::protocol::memory
