#include "calls/call_detector.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.h"
#include "calls/bundle_rules.h"
#include "calls/call_classifiers.h"
#include "calls/call_probes.h"
#include "calls/restart_suppression.h"
#include "protocol/json/record.h"

namespace voro::calls {
namespace {

constexpr std::string_view kCallDetectorLogTarget = "voro_desktop_lib::call_detect";

// Everything one poll observed, gathered before the call state's lock is taken.
struct PollEvidence {
  MicOwner mode = MicOwner::None;
  bool api_available = false;
  std::vector<platform::ProcessMicInput> inputs;
  bool browser_holding_mic = false;
  std::optional<CallPlatform> conf;
  bool generic = false;
  std::optional<bool> device_running;
  std::optional<MeetingSignal> signal;
  bool dictation = false;
};

// What a poll changed, to be announced after the lock is left.
struct PollResult {
  std::optional<CallStartedEvent> started;
  std::optional<std::optional<std::string>> ended;  // the ended call's session id
  bool counts_toward_end = false;  // a miss short of the end: the poll is not timed
};

std::string describe(std::optional<bool> value) { return value ? (*value ? "true" : "false") : "none"; }

std::string describe(const std::optional<std::string>& value) { return value.value_or("none"); }

std::string describe(std::optional<CallPlatform> value) {
  return value ? std::string(variant_name(*value)) : std::string("none");
}

std::optional<MeetingSignal> meeting_signal(platform::CallEvidence& evidence, std::optional<CallPlatform> conf) {
  if (conf) return MeetingSignal{*conf, std::nullopt, std::nullopt};
  if (evidence.zoom_udp_media_active()) return MeetingSignal{CallPlatform::Zoom, std::nullopt, std::nullopt};
  // Helper processes that only run while a meeting is live.
  for (const auto name : kZoomHelperProcesses) {
    if (evidence.process_name_matches(name)) return MeetingSignal{CallPlatform::Zoom, std::nullopt, std::nullopt};
  }
  if (evidence.process_name_matches(kTeamsAudioProcess)) {
    return MeetingSignal{CallPlatform::Teams, std::nullopt, std::nullopt};
  }
  return std::nullopt;
}

bool any_input_maps_to(const PollEvidence& ev, std::initializer_list<CallPlatform> platforms) {
  return std::any_of(ev.inputs.begin(), ev.inputs.end(), [&](const platform::ProcessMicInput& entry) {
    const auto platform = platform_for_conferencing_bundle(entry.bundle_id);
    return platform && std::find(platforms.begin(), platforms.end(), *platform) != platforms.end();
  });
}

// Whether the program hosting a call of this platform holds the microphone; none for calls without a host.
std::optional<bool> host_holds_mic(CallPlatform platform, const PollEvidence& ev) {
  switch (platform) {
    case CallPlatform::Zoom:
    case CallPlatform::Teams:
      return ev.browser_holding_mic || any_input_maps_to(ev, {platform});
    case CallPlatform::Meet:
      return ev.browser_holding_mic;
    case CallPlatform::Facetime:
    case CallPlatform::Phone:
      return any_input_maps_to(ev, {CallPlatform::Facetime, CallPlatform::Phone});
    case CallPlatform::Demo:
    case CallPlatform::Other:
      break;
  }
  return std::nullopt;
}

bool is_hit(const PollEvidence& ev, std::optional<CallPlatform> running) {
  if (ev.signal) return true;
  const bool mic_in_use = ev.generic || ev.device_running == true;
  if (ev.mode == MicOwner::Call) {
    // While the call's own capture holds the microphone, microphone use says nothing about a hosted call.
    const bool hostless = !running || *running == CallPlatform::Demo || *running == CallPlatform::Other;
    return hostless && mic_in_use;
  }
  return mic_in_use && !ev.dictation;
}

void clear_suppression(CallState& state) {
  state.suppress_platform.reset();
  state.suppress_url.reset();
  state.suppress_until.reset();
  state.suppress_clear_polls = 0;
}

void quiet_poll(CallState& state, std::chrono::steady_clock::time_point now) {
  state.pending_start_polls = 0;
  if (!state.suppress_platform && !state.suppress_until) return;
  bump(state.suppress_clear_polls);
  if (state.suppress_clear_polls >= kSuppressionClearPolls && (!state.suppress_until || *state.suppress_until <= now)) {
    log::debug(kCallDetectorLogTarget, "call detector cleared restart suppress (signal absent)");
    clear_suppression(state);
  }
}

void present(CallState& state, const PollEvidence& ev) {
  if (!state.meeting_url && ev.signal && ev.signal->meeting_url) state.meeting_url = ev.signal->meeting_url;
  if (!state.window_title && ev.signal && ev.signal->window_title) state.window_title = ev.signal->window_title;
  state.missed_polls = 0;
}

PollResult missed(CallState& state, std::chrono::steady_clock::time_point now) {
  bump(state.missed_polls);
  if (state.missed_polls < kMissesToEnd) {
    log::debug(kCallDetectorLogTarget, "call detector lost meeting signal; waiting before ending",
               {{"missed_polls", state.missed_polls}});
    return {std::nullopt, std::nullopt, true};
  }
  auto session_id = state.detector_session_id;
  log::info(kCallDetectorLogTarget, "call ended", {{"session_id", describe(session_id)}});
  end_call(state, now);
  return {std::nullopt, std::move(session_id), false};
}

PollResult start_attempt(CallState& state, const PollEvidence& ev, std::chrono::steady_clock::time_point now,
                         const Clock& clock) {
  if (should_suppress_restart(now, state, ev.signal, ev.conf)) {
    log::debug(
        kCallDetectorLogTarget, "call detector suppressing restart until meeting signal clears",
        {{"suppress_url", describe(state.suppress_url)}, {"suppress_platform", describe(state.suppress_platform)}});
    state.pending_start_polls = 0;
    state.suppress_clear_polls = 0;
    return {};
  }
  const auto needed = ev.signal ? kHitsToStartWithSignal : kHitsToStartWithoutSignal;
  bump(state.pending_start_polls);
  if (state.pending_start_polls < needed) {
    log::debug(kCallDetectorLogTarget, "call detector waiting before start",
               {{"pending_start_polls", state.pending_start_polls},
                {"hits_needed", needed},
                {"platform_detected", ev.signal.has_value()}});
    return {};
  }
  auto start = new_call_start(ev.signal ? ev.signal->platform : CallPlatform::Other, clock);
  log::info(kCallDetectorLogTarget, "call started",
            {{"platform", variant_name(start.platform)},
             {"mic", describe(ev.device_running)},
             {"session_id", start.detector_session_id}});
  if (ev.signal) {
    start.meeting_url = ev.signal->meeting_url;
    start.window_title = ev.signal->window_title;
  }
  begin_call(state, std::move(start));
  if (ev.signal && ev.signal->meeting_url) state.sticky_polls = kKeepAlivePolls;
  return {started_event(state), std::nullopt, false};
}

// The decision of one poll, made under the call state's lock.
PollResult decide(CallState& state, const PollEvidence& ev, std::chrono::steady_clock::time_point now,
                  const Clock& clock) {
  const auto running = state.platform;
  if (!running) {
    state.host_mic_seen = false;
    state.quiet_polls = 0;
    const bool may_start = ev.mode != MicOwner::Assistant && (ev.mode != MicOwner::Call || ev.signal);
    if (is_hit(ev, running) && may_start) return start_attempt(state, ev, now, clock);
    quiet_poll(state, now);
    return {};
  }

  bool host_ok = true;
  if (const auto holds = host_holds_mic(*running, ev)) {
    if (*holds) {
      state.host_mic_seen = true;
      state.quiet_polls = 0;
    } else if (state.host_mic_seen) {
      bump(state.quiet_polls);
      if (state.quiet_polls == kHostReleasePolls) {
        log::info(kCallDetectorLogTarget, "call detector host app released the mic; ending session",
                  {{"platform", variant_name(*running)}, {"quiet_polls", state.quiet_polls}});
      }
      host_ok = state.quiet_polls < kHostReleasePolls;
    }
  }
  const bool web_signal = ev.signal && ev.signal->meeting_url && is_web_meeting_platform(ev.signal->platform);
  if (web_signal || (ev.conf && is_web_meeting_platform(*ev.conf))) state.sticky_polls = kKeepAlivePolls;
  const bool keep_alive = ev.mode != MicOwner::Call && state.sticky_polls != 0 && is_web_meeting_platform(*running);

  if (is_hit(ev, running)) {
    if (!host_ok) return missed(state, now);
    present(state, ev);
    return {};
  }
  if (keep_alive && host_ok) {
    --state.sticky_polls;
    log::debug(kCallDetectorLogTarget, "call detector browser sticky keep-alive",
               {{"sticky_polls", state.sticky_polls}});
    present(state, ev);
    return {};
  }
  return missed(state, now);
}

}  // namespace

CallDetector::CallDetector(EventSink& events, SharedCallState& calls, const MicOwnerFlag& mic_owner,
                           DetectorWake& wake, platform::CallEvidence& evidence, const Clock& clock)
    : events_(events), calls_(calls), mic_owner_(mic_owner), wake_(wake), evidence_(evidence), clock_(clock) {}

void CallDetector::poll_once() {
  {
    // Calls started by hand or as a demo are ended only by hand.
    std::lock_guard lock(calls_.mutex);
    if (calls_.state.manual || calls_.state.simulated) return;
  }

  PollEvidence ev;
  ev.mode = mic_owner_.load();
  ev.api_available = evidence_.process_mic_api_available();
  if (ev.api_available) ev.inputs = external_processes_using_input(evidence_);
  ev.browser_holding_mic = browser_process_holding_mic(evidence_, ev.inputs);
  ev.conf = conferencing_process_using_mic(evidence_, ev.inputs, ev.browser_holding_mic);
  ev.generic = ev.mode == MicOwner::Call && ev.api_available
                   ? std::any_of(ev.inputs.begin(), ev.inputs.end(),
                                 [](const auto& entry) { return !is_dictation_app_identity(entry.bundle_id); })
                   : ev.conf.has_value();
  if (!ev.api_available) ev.device_running = evidence_.input_device_running();
  const auto poll_start = clock_.now();
  ev.signal = meeting_signal(evidence_, ev.conf);
  ev.dictation = dictation_app_holding_mic(evidence_, ev.inputs, ev.api_available);

  PollResult result;
  {
    const auto now = clock_.now();
    std::lock_guard lock(calls_.mutex);
    result = decide(calls_.state, ev, now, clock_);
  }
  // Emit failures leave the state change standing; the web interface reads the state again when it reloads.
  if (result.started) static_cast<void>(events_.emit(kCallStartedEvent, protocol::json::to_raw(*result.started)));
  if (result.ended) static_cast<void>(events_.emit(kCallEndedEvent, call_ended_payload(*result.ended)));
  if (result.counts_toward_end) return;

  const auto elapsed = clock_.now() - poll_start;
  if (elapsed > kPollBudget) {
    log::warn(kCallDetectorLogTarget,
              "call detector poll overran its cadence; poll-counted debounce windows are stretched by the same factor",
              {{"elapsed", std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()},
               {"budget", kPollBudget.count()}});
  }
}

void CallDetector::run() {
  do {
    poll_once();
  } while (wake_.wait_for_next_poll());
}

CallDetection::CallDetection(std::shared_ptr<DetectorWake> wake, std::thread thread)
    : wake_(std::move(wake)), thread_(std::move(thread)) {}

CallDetection::~CallDetection() { stop(); }

void CallDetection::stop() {
  wake_->stop();
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<CallDetection> start_call_detection(std::shared_ptr<EventSink> events,
                                                    std::shared_ptr<SharedCallState> calls,
                                                    std::shared_ptr<MicOwnerFlag> mic_owner,
                                                    std::shared_ptr<DetectorWake> wake,
                                                    std::shared_ptr<platform::CallEvidence> evidence) {
  try {
    std::thread thread([events, calls, mic_owner, wake, evidence] {
      // Named so a count of wake-ups per thread shows what the detector costs at rest.
      pthread_setname_np(pthread_self(), "voro-calls");
      CallDetector(*events, *calls, *mic_owner, *wake, *evidence).run();
    });
    return std::make_shared<CallDetection>(std::move(wake), std::move(thread));
  } catch (const std::system_error& error) {
    log::error(kCallDetectorLogTarget, "failed to spawn thread", {{"error", error.what()}});
    std::abort();
  }
}

}  // namespace voro::calls
