#include "live/call_status_log.h"

#include <algorithm>

#include "live/call_stream_events.h"

namespace voro::live {

void CallStatusLog::note(std::string_view event, const platform::WebJson& payload) {
  const bool audio = event == kCallAudioStatusEvent;
  if (!audio && event != kLiveNoteStatusEvent) return;
  const auto* given = std::get_if<nlohmann::json>(&payload);
  nlohmann::json value = given ? *given : nlohmann::json::parse(platform::web_json_text(payload), nullptr, false);
  if (!value.is_object()) return;
  const auto call = value.find("call_id");
  const auto generation = value.find("stream_generation");
  if (call == value.end() || !call->is_string() || generation == value.end() || !generation->is_number_unsigned())
    return;
  Kept kept{call->get<std::string>(), generation->get<std::uint64_t>(), std::move(value)};
  std::lock_guard lock(mutex_);
  if (audio) {
    const auto same_stream = [call_id = kept.call_id, generation = kept.stream_generation](const Kept& other) {
      return other.call_id == call_id && other.stream_generation == generation;
    };
    // Each stream keeps its last statuses; the whole log, as many streams' worth as it keeps notes statuses for.
    audio_statuses_.push_back(std::move(kept));
    if (static_cast<std::size_t>(std::count_if(audio_statuses_.begin(), audio_statuses_.end(), same_stream)) >
        kKeptAudioStatuses) {
      audio_statuses_.erase(std::find_if(audio_statuses_.begin(), audio_statuses_.end(), same_stream));
    }
    while (audio_statuses_.size() > kKeptAudioStatuses * kKeptNoteStatuses) audio_statuses_.pop_front();
    return;
  }
  std::erase_if(note_statuses_, [&kept](const Kept& other) {
    return other.call_id == kept.call_id && other.stream_generation == kept.stream_generation;
  });
  note_statuses_.push_back(std::move(kept));
  if (note_statuses_.size() > kKeptNoteStatuses) note_statuses_.pop_front();
}

nlohmann::json CallStatusLog::of_stream(const std::string& call_id, std::uint64_t stream_generation) const {
  const auto same_stream = [&](const Kept& kept) {
    return kept.call_id == call_id && kept.stream_generation == stream_generation;
  };
  nlohmann::json statuses = nlohmann::json::array();
  nlohmann::json note_status = nullptr;
  std::lock_guard lock(mutex_);
  for (const auto& kept : audio_statuses_) {
    if (same_stream(kept)) statuses.push_back(kept.payload);
  }
  for (const auto& kept : note_statuses_) {
    if (same_stream(kept)) note_status = kept.payload;
  }
  return {{"call_id", call_id},
          {"stream_generation", stream_generation},
          {"audio_statuses", std::move(statuses)},
          {"live_note_status", std::move(note_status)}};
}

void CallStatusLog::clear() {
  std::lock_guard lock(mutex_);
  audio_statuses_.clear();
  note_statuses_.clear();
}

Result<void, std::string> CallStatusRecorder::emit(std::string_view event, const platform::WebJson& payload) {
  log_->note(event, payload);
  return inner_->emit(event, payload);
}

Result<void, std::string> CallStatusRecorder::emit_to(std::string_view window, std::string_view event,
                                                      const platform::WebJson& payload) {
  return inner_->emit_to(window, event, payload);
}

void record_call_statuses(ipc::App& app) {
  auto log = std::make_shared<CallStatusLog>();
  app.states.manage(log);
  app.events = std::make_shared<CallStatusRecorder>(app.events.get(), std::move(log));
}

}  // namespace voro::live
