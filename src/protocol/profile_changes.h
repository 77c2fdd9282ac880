#pragma once
// How a contact's profile changed since a checkpoint, asked for by contact and checkpoint
// (GET /v1/memory/contacts/{id}/changes?since_checkpoint={checkpoint}) or by hand-off
// (GET /v1/handoffs/{id}/changes); both answers are this one record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"
#include "protocol/memory_profile.h"

namespace voro::protocol::memory {

struct ProfileFactChange {
  std::string fact_key;
  std::optional<std::string> old_value;
  std::string new_value;
  std::string change;  // the service's word for the change, any text
};
const json::RecordDesc& describe(json::Tag<ProfileFactChange>);

struct ProfileMutationSummary {
  std::string id;
  std::string kind;
  std::string summary;
  std::string at;
};
const json::RecordDesc& describe(json::Tag<ProfileMutationSummary>);

struct ProfileChangesResponse {
  std::string checkpoint_id;
  std::string checkpoint_at;
  std::vector<ContactProfileFact> facts_added;
  std::vector<ProfileFactChange> facts_changed;
  std::vector<ContactProfileFact> facts_removed;
  std::vector<ProfileMutationSummary> mutations;
  std::uint32_t calls_count = 0;
  std::uint32_t handoffs_count = 0;
};
const json::RecordDesc& describe(json::Tag<ProfileChangesResponse>);

}  // namespace voro::protocol::memory
