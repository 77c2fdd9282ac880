#pragma once
// What the account memory remembers about a contact over time (GET /v1/memory/contacts/{id}/timeline): the
// facts with their versions and sources, and the contact's e-mail threads that the service has processed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"
#include "protocol/memory_profile.h"

namespace voro::protocol::memory {

// Where a fact was drawn from. "type" is an ordinary text here, not a union tag.
struct MemorySource {
  std::string type;
  std::string ref_id;
  std::string at;
  std::optional<std::string> snippet;
  std::string label;
  std::optional<std::vector<std::string>> segment_ids;
};
const json::RecordDesc& describe(json::Tag<MemorySource>);

struct MemoryFact {
  std::uint32_t version = 0;
  std::string fact_key;
  std::string value;
  std::optional<MemoryFactPolarity> polarity;
  MemorySource source;
  std::optional<std::string> event_date;
  std::optional<std::string> owner;
  std::optional<std::string> due_at;
  std::optional<std::string> status;
};
const json::RecordDesc& describe(json::Tag<MemoryFact>);

struct MemoryTimelineThread {
  std::string id;
  std::string gmail_thread_id;
  std::string subject;
  std::vector<std::string> participant_emails;
  std::string last_message_at;
  std::string snippet;
  std::optional<std::string> processed_at;
};
const json::RecordDesc& describe(json::Tag<MemoryTimelineThread>);

struct MemoryTimelineResponse {
  std::vector<MemoryFact> facts;
  std::vector<MemoryTimelineThread> threads;
};
const json::RecordDesc& describe(json::Tag<MemoryTimelineResponse>);

}  // namespace voro::protocol::memory
