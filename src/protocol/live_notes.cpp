#include "protocol/live_notes.h"

namespace voro::protocol::live {

const json::EnumDesc& describe(json::Tag<LiveNoteStatusKind>) {
  static const json::EnumDesc desc =
      json::enumeration<LiveNoteStatusKind>({"listening", "extracting", "updated", "unavailable"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<CallAudioStatusKind>) {
  static const json::EnumDesc desc =
      json::enumeration<CallAudioStatusKind>({"connecting", "active", "warning", "failed"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<SignalTier>) {
  static const json::EnumDesc desc = json::enumeration<SignalTier>({"instant", "beat", "ambient"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<SignalRenderMode>) {
  static const json::EnumDesc desc = json::enumeration<SignalRenderMode>({"pointer", "move", "ambient"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<SignalLifecycleStatus>) {
  static const json::EnumDesc desc = json::enumeration<SignalLifecycleStatus>(
      {"proposed", "eligible", "shown", "deferred", "expired", "suppressed", "discussed", "dismissed"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<SignalSensitivity>) {
  static const json::EnumDesc desc =
      json::enumeration<SignalSensitivity>({"standard", "relationship_safe", "restricted"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<TranscriptSpeakerSpan>) {
  static const json::RecordDesc desc = json::record<TranscriptSpeakerSpan>("TranscriptSpeakerSpan", {
      json::required<&TranscriptSpeakerSpan::start_char>("start_char"),
      json::required<&TranscriptSpeakerSpan::end_char>("end_char"),
      json::optional<&TranscriptSpeakerSpan::speaker_index>("speaker_index").null_when_none(),
      json::required<&TranscriptSpeakerSpan::started_at_ms>("started_at_ms"),
      json::required<&TranscriptSpeakerSpan::ended_at_ms>("ended_at_ms"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<LiveNoteItem>) {
  static const json::RecordDesc desc = json::record<LiveNoteItem>("LiveNoteItem", {
      json::optional<&LiveNoteItem::id>("id"),
      json::required<&LiveNoteItem::category>("category"),
      json::required<&LiveNoteItem::text>("text"),
      json::required<&LiveNoteItem::source_segment_ids>("source_segment_ids"),
      json::required<&LiveNoteItem::confidence>("confidence"),
      json::optional<&LiveNoteItem::speaker_index>("speaker_index"),
      json::optional<&LiveNoteItem::speaker_label>("speaker_label"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<LiveNoteBatch>) {
  static const json::RecordDesc desc = json::record<LiveNoteBatch>("LiveNoteBatch", {
      json::required<&LiveNoteBatch::id>("id"),
      json::required<&LiveNoteBatch::sequence>("sequence"),
      json::required<&LiveNoteBatch::started_at_ms>("started_at_ms"),
      json::required<&LiveNoteBatch::items>("items"),
      json::required<&LiveNoteBatch::created_at>("created_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SignalScope>) {
  static const json::RecordDesc desc = json::record<SignalScope>("SignalScope", {
      json::required<&SignalScope::team_id>("team_id"),
      json::required<&SignalScope::agent_id>("agent_id"),
      json::required<&SignalScope::call_id>("call_id"),
      json::optional<&SignalScope::contact_id>("contact_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SignalDeliveryConstraints>) {
  static const json::RecordDesc desc = json::record<SignalDeliveryConstraints>("SignalDeliveryConstraints", {
      json::required<&SignalDeliveryConstraints::show_while_customer_speaking>("show_while_customer_speaking"),
      json::required<&SignalDeliveryConstraints::hide_while_rep_speaking>("hide_while_rep_speaking"),
      json::required<&SignalDeliveryConstraints::min_silence_ms>("min_silence_ms"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SignalProvenance>) {
  static const json::RecordDesc desc = json::record<SignalProvenance>("SignalProvenance", {
      json::required<&SignalProvenance::source_kind>("source_kind"),
      json::optional<&SignalProvenance::source_id>("source_id"),
      json::optional<&SignalProvenance::source_label>("source_label"),
      json::optional<&SignalProvenance::source_at>("source_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<LiveSignal>) {
  static const json::RecordDesc desc = json::record<LiveSignal>("LiveSignal", {
      json::required<&LiveSignal::id>("id"),
      json::required<&LiveSignal::tier>("tier"),
      json::required<&LiveSignal::move_type>("move_type"),
      json::required<&LiveSignal::text>("text"),
      json::required<&LiveSignal::render_mode>("render_mode"),
      json::required<&LiveSignal::status>("status"),
      json::required<&LiveSignal::created_at_ms>("created_at_ms"),
      json::optional<&LiveSignal::expires_at_ms>("expires_at_ms"),
      json::optional<&LiveSignal::remaining_ttl_ms>("remaining_ttl_ms"),
      json::required<&LiveSignal::replacement_key>("replacement_key"),
      json::required<&LiveSignal::confidence>("confidence"),
      json::required<&LiveSignal::sensitivity>("sensitivity"),
      json::required<&LiveSignal::scope>("scope"),
      json::required<&LiveSignal::constraints>("constraints"),
      json::required<&LiveSignal::provenance>("provenance"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CaptureIntegrityAck>) {
  static const json::RecordDesc desc = json::record<CaptureIntegrityAck>("CaptureIntegrityAck", {
      json::required<&CaptureIntegrityAck::request_id>("request_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<TranscriptMessage>) {
  static const json::RecordDesc desc = json::record<TranscriptMessage>("Transcript", {
      json::required<&TranscriptMessage::id>("id"),
      json::required<&TranscriptMessage::speaker>("speaker"),
      json::optional<&TranscriptMessage::speaker_index>("speaker_index"),
      json::defaulted<&TranscriptMessage::speaker_spans>("speaker_spans"),
      json::required<&TranscriptMessage::text>("text"),
      json::defaulted<&TranscriptMessage::started_at_ms>("started_at_ms"),
      json::defaulted<&TranscriptMessage::is_final>("is_final"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<LiveNoteBatchMessage>) {
  static const json::RecordDesc desc = json::record<LiveNoteBatchMessage>("LiveNoteBatch", {
      json::required<&LiveNoteBatchMessage::batch>("batch"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<LiveNoteStatusMessage>) {
  static const json::RecordDesc desc = json::record<LiveNoteStatusMessage>("LiveNoteStatus", {
      json::required<&LiveNoteStatusMessage::status>("status"),
      json::optional<&LiveNoteStatusMessage::updated_at>("updated_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SignalMessage>) {
  static const json::RecordDesc desc = json::record<SignalMessage>("Signal", {
      json::required<&SignalMessage::signal>("signal"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<AudioStatusMessage>) {
  static const json::RecordDesc desc = json::record<AudioStatusMessage>("AudioStatus", {
      json::required<&AudioStatusMessage::source>("source"),
      json::optional<&AudioStatusMessage::stage>("stage"),
      json::required<&AudioStatusMessage::status>("status"),
      json::optional<&AudioStatusMessage::installed>("installed"),
      json::optional<&AudioStatusMessage::message>("message"),
      json::optional<&AudioStatusMessage::sample_rate>("sample_rate"),
      json::optional<&AudioStatusMessage::voice_focus>("voice_focus"),
  });
  return desc;
}

const json::UnionDesc& describe(json::Tag<CallStreamServerMessage>) {
  static const json::UnionDesc desc = json::tagged_union<CallStreamServerMessage>(
      "CallStreamServerMessage", "type",
      {{"capture_integrity_ack"}, {"transcript"}, {"live_note_batch"}, {"live_note_status"}, {"signal"},
       {"audio_status"}});
  return desc;
}

}  // namespace voro::protocol::live
