#include "live/call_stream_events.h"

#include "net/redact.h"

namespace voro::live {

const json::RecordDesc& describe(json::Tag<TranscriptSegmentEvent>) {
  static const json::RecordDesc desc = json::record<TranscriptSegmentEvent>("TranscriptSegmentEvent", {
      json::required<&TranscriptSegmentEvent::call_id>("call_id"),
      json::required<&TranscriptSegmentEvent::stream_generation>("stream_generation"),
      json::required<&TranscriptSegmentEvent::id>("id"),
      json::required<&TranscriptSegmentEvent::speaker>("speaker"),
      json::optional<&TranscriptSegmentEvent::speaker_index>("speaker_index").null_when_none(),
      json::required<&TranscriptSegmentEvent::speaker_spans>("speaker_spans"),
      json::optional<&TranscriptSegmentEvent::speaker_name>("speaker_name"),
      json::required<&TranscriptSegmentEvent::text>("text"),
      json::required<&TranscriptSegmentEvent::timestamp_ms>("timestamp_ms"),
      json::required<&TranscriptSegmentEvent::is_final>("is_final"),
  });
  return desc;
}

TranscriptSegmentEvent transcript_segment_event(const std::string& call_id, std::uint64_t stream_generation,
                                                const wire::TranscriptMessage& segment,
                                                std::optional<std::string> speaker_name) {
  return TranscriptSegmentEvent{call_id,          stream_generation,       segment.id,
                                segment.speaker,  segment.speaker_index,   segment.speaker_spans,
                                std::move(speaker_name), segment.text,     segment.started_at_ms,
                                segment.is_final};
}

const json::RecordDesc& describe(json::Tag<LiveNoteStatusEvent>) {
  static const json::RecordDesc desc = json::record<LiveNoteStatusEvent>("LiveNoteStatusEvent", {
      json::required<&LiveNoteStatusEvent::call_id>("call_id"),
      json::required<&LiveNoteStatusEvent::stream_generation>("stream_generation"),
      json::required<&LiveNoteStatusEvent::status>("status"),
      json::optional<&LiveNoteStatusEvent::updated_at>("updated_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CallAudioStatusEvent>) {
  static const json::RecordDesc desc = json::record<CallAudioStatusEvent>("CallAudioStatusEvent", {
      json::required<&CallAudioStatusEvent::call_id>("call_id"),
      json::required<&CallAudioStatusEvent::stream_generation>("stream_generation"),
      json::required<&CallAudioStatusEvent::source>("source"),
      json::optional<&CallAudioStatusEvent::stage>("stage"),
      json::required<&CallAudioStatusEvent::status>("status"),
      json::optional<&CallAudioStatusEvent::message>("message"),
      json::optional<&CallAudioStatusEvent::sample_rate>("sample_rate"),
      json::optional<&CallAudioStatusEvent::voice_focus>("voice_focus"),
  });
  return desc;
}

CallAudioStatusEvent call_audio_status_event(const std::string& call_id, std::uint64_t stream_generation,
                                             const wire::AudioStatusMessage& status) {
  std::optional<std::string> message;
  if (status.message) message = net::redact_text(*status.message);
  return CallAudioStatusEvent{call_id,       stream_generation,  status.source,      status.stage,
                              status.status, std::move(message), status.sample_rate, status.voice_focus};
}

const json::RecordDesc& describe(json::Tag<AudioActivityEvent>) {
  static const json::RecordDesc desc = json::record<AudioActivityEvent>("AudioActivityEvent", {
      json::required<&AudioActivityEvent::call_id>("call_id"),
      json::required<&AudioActivityEvent::stream_generation>("stream_generation"),
      json::required<&AudioActivityEvent::source>("source"),
      json::required<&AudioActivityEvent::active>("active"),
      json::required<&AudioActivityEvent::at_ms>("at_ms"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CallStreamEndedEvent>) {
  static const json::RecordDesc desc = json::record<CallStreamEndedEvent>("CallStreamEndedEvent", {
      json::required<&CallStreamEndedEvent::call_id>("call_id"),
      json::required<&CallStreamEndedEvent::stream_generation>("stream_generation"),
      json::optional<&CallStreamEndedEvent::error>("error").null_when_none(),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<LiveCallStreamStatus>) {
  static const json::RecordDesc desc = json::record<LiveCallStreamStatus>("LiveCallStreamStatus", {
      json::required<&LiveCallStreamStatus::active>("active"),
      json::optional<&LiveCallStreamStatus::call_id>("call_id").null_when_none(),
      json::optional<&LiveCallStreamStatus::stream_generation>("stream_generation").null_when_none(),
      json::required<&LiveCallStreamStatus::processing_enabled>("processing_enabled"),
      json::required<&LiveCallStreamStatus::signals_enabled>("signals_enabled"),
  });
  return desc;
}

json::RawJson live_note_batch_event(const std::string& call_id, std::uint64_t stream_generation,
                                    const wire::LiveNoteBatch& batch) {
  json::Writer writer;
  writer.begin_object();
  writer.key("call_id");
  writer.string(call_id);
  writer.key("stream_generation");
  writer.unsigned_integer(stream_generation);
  json::write_members(writer, batch);
  writer.end_object();
  return json::RawJson{writer.take()};
}

json::RawJson signal_event(const wire::LiveSignal& signal, std::uint64_t stream_generation) {
  json::Writer writer;
  writer.begin_object();
  json::write_members(writer, signal);
  writer.key("stream_generation");
  writer.unsigned_integer(stream_generation);
  writer.end_object();
  return json::RawJson{writer.take()};
}

}  // namespace voro::live
