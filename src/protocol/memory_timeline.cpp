#include "protocol/memory_timeline.h"

#include "protocol/json/record.h"

namespace voro::protocol::memory {

const json::RecordDesc& describe(json::Tag<MemorySource>) {
  static const json::RecordDesc desc = json::record<MemorySource>("MemorySource", {
      json::required<&MemorySource::type>("type"),
      json::required<&MemorySource::ref_id>("ref_id"),
      json::required<&MemorySource::at>("at"),
      json::optional<&MemorySource::snippet>("snippet"),
      json::required<&MemorySource::label>("label"),
      json::optional<&MemorySource::segment_ids>("segment_ids"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MemoryFact>) {
  static const json::RecordDesc desc = json::record<MemoryFact>("MemoryFact", {
      json::required<&MemoryFact::version>("version"),
      json::required<&MemoryFact::fact_key>("fact_key"),
      json::required<&MemoryFact::value>("value"),
      json::optional<&MemoryFact::polarity>("polarity"),
      json::required<&MemoryFact::source>("source"),
      json::optional<&MemoryFact::event_date>("event_date"),
      json::optional<&MemoryFact::owner>("owner"),
      json::optional<&MemoryFact::due_at>("due_at"),
      json::optional<&MemoryFact::status>("status"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MemoryTimelineThread>) {
  static const json::RecordDesc desc = json::record<MemoryTimelineThread>("MemoryTimelineThread", {
      json::required<&MemoryTimelineThread::id>("id"),
      json::required<&MemoryTimelineThread::gmail_thread_id>("gmail_thread_id"),
      json::required<&MemoryTimelineThread::subject>("subject"),
      json::defaulted<&MemoryTimelineThread::participant_emails>("participant_emails"),
      json::required<&MemoryTimelineThread::last_message_at>("last_message_at"),
      json::required<&MemoryTimelineThread::snippet>("snippet"),
      json::optional<&MemoryTimelineThread::processed_at>("processed_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MemoryTimelineResponse>) {
  static const json::RecordDesc desc = json::record<MemoryTimelineResponse>("MemoryTimelineResponse", {
      json::defaulted<&MemoryTimelineResponse::facts>("facts"),
      json::defaulted<&MemoryTimelineResponse::threads>("threads"),
  });
  return desc;
}

}  // namespace voro::protocol::memory
