#include "live/meeting_context.h"

namespace voro::live {

namespace json = protocol::json;

bool MeetingContext::is_for(const std::string& call, std::uint64_t generation) const {
  return call_id == call && stream_generation == generation;
}

const json::RecordDesc& describe(json::Tag<MeetingContext>) {
  static const json::RecordDesc desc = json::record<MeetingContext>("MeetingContext", {
      json::optional<&MeetingContext::call_id>("call_id").null_when_none(),
      json::optional<&MeetingContext::stream_generation>("stream_generation").null_when_none(),
      json::optional<&MeetingContext::platform>("platform").null_when_none(),
      json::optional<&MeetingContext::contact_name>("contact_name").null_when_none(),
      json::optional<&MeetingContext::started_at_ms>("started_at_ms").null_when_none(),
      json::optional<&MeetingContext::title>("title").null_when_none(),
      json::required<&MeetingContext::customer_capture_unavailable>("customer_capture_unavailable"),
      json::required<&MeetingContext::customer_capture_degraded>("customer_capture_degraded"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MeetingStreamTarget>) {
  static const json::RecordDesc desc = json::record<MeetingStreamTarget>("MeetingStreamTarget", {
      json::required<&MeetingStreamTarget::call_id>("call_id"),
      json::required<&MeetingStreamTarget::stream_generation>("stream_generation"),
  });
  return desc;
}

MeetingContext meeting_context(MeetingState& state) {
  std::lock_guard lock(state.mutex);
  return state.context;
}

namespace {

bool report_is_for(const std::optional<GuestAudioReport>& report, const MeetingContext& context) {
  return report && context.is_for(report->call_id, report->stream_generation);
}

}  // namespace

MeetingContext store_meeting_context(MeetingState& state, MeetingContext context) {
  std::lock_guard lock(state.mutex);
  if (report_is_for(state.guest_audio, context)) {
    context.customer_capture_unavailable = state.guest_audio->unavailable;
    context.customer_capture_degraded = state.guest_audio->degraded;
  } else if (context.call_id && context.stream_generation) {
    state.guest_audio = GuestAudioReport{*context.call_id, *context.stream_generation,
                                         context.customer_capture_unavailable,
                                         context.customer_capture_degraded || context.customer_capture_unavailable};
  }
  state.context = std::move(context);
  return state.context;
}

void clear_meeting_context(MeetingState& state) {
  std::lock_guard lock(state.mutex);
  state.context = MeetingContext{};
  state.guest_audio.reset();
}

std::optional<MeetingStreamTarget> meeting_stream_target(MeetingState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.context.call_id || !state.context.stream_generation) return std::nullopt;
  return MeetingStreamTarget{*state.context.call_id, *state.context.stream_generation};
}

Result<MeetingStreamTarget, std::string> meeting_teardown_target(MeetingState& state, const std::string& call_id,
                                                                 std::uint64_t stream_generation) {
  auto target = meeting_stream_target(state);
  if (!target) return err(std::string(kMeetingAlreadyClosed));
  if (target->call_id != call_id || target->stream_generation != stream_generation) {
    return err(std::string(kMeetingContextChanged));
  }
  return std::move(*target);
}

void clear_meeting_context_for_target(MeetingState& state, const std::string& call_id,
                                      std::uint64_t stream_generation) {
  std::lock_guard lock(state.mutex);
  if (!state.context.is_for(call_id, stream_generation)) return;
  state.context = MeetingContext{};
  state.guest_audio.reset();
}

void set_customer_capture_unavailable_for_target(MeetingState& state, const std::string& call_id,
                                                 std::uint64_t stream_generation, bool unavailable) {
  std::lock_guard lock(state.mutex);
  auto& report = state.guest_audio;
  if (!report || report->call_id != call_id || report->stream_generation != stream_generation) {
    report = GuestAudioReport{call_id, stream_generation};
  }
  report->unavailable = unavailable;
  report->degraded = report->degraded || unavailable;
  if (state.context.is_for(call_id, stream_generation)) {
    state.context.customer_capture_unavailable = report->unavailable;
    state.context.customer_capture_degraded = report->degraded;
  }
}

}  // namespace voro::live
