#include "calls/call_diagnostics.h"

#include <algorithm>

#include <fmt/chrono.h>

#include "base/log.h"
#include "base/phrase_rule.h"
#include "base/text.h"
#include "base/web_hosts.h"
#include "calls/bundle_rules.h"
#include "calls/call_classifiers.h"
#include "calls/call_probes.h"
#include "calls/diagnostic_scripts.h"
#include "protocol/json/record.h"

namespace voro::calls {

namespace json = protocol::json;

const json::RecordDesc& describe(json::Tag<MeetProbeOk>) {
  static const json::RecordDesc desc =
      json::record<MeetProbeOk>("MeetProbeOk", {json::required<&MeetProbeOk::matched>("matched")});
  return desc;
}

const json::RecordDesc& describe(json::Tag<MeetProbePermissionDenied>) {
  static const json::RecordDesc desc = json::record<MeetProbePermissionDenied>("MeetProbePermissionDenied", {});
  return desc;
}

const json::RecordDesc& describe(json::Tag<MeetProbeError>) {
  static const json::RecordDesc desc =
      json::record<MeetProbeError>("MeetProbeError", {json::required<&MeetProbeError::message>("message")});
  return desc;
}

const json::UnionDesc& describe(json::Tag<MeetProbe>) {
  static const json::UnionDesc desc =
      json::tagged_union<MeetProbe>("MeetProbe", "kind", {{"ok"}, {"permission_denied"}, {"error"}});
  return desc;
}

const json::RecordDesc& describe(json::Tag<CallDetectDiagnostics>) {
  using D = CallDetectDiagnostics;
  static const json::RecordDesc desc = json::record<D>("CallDetectDiagnostics", {
      json::required<&D::chrome_running>("chrome_running"),
      json::required<&D::safari_running>("safari_running"),
      json::required<&D::meet_chrome_automation>("meet_chrome_automation"),
      json::required<&D::meet_title_scan>("meet_title_scan"),
      json::required<&D::zoom_cpthost_running>("zoom_cpthost_running"),
      json::required<&D::zoom_subprocess_active>("zoom_subprocess_active"),
      json::required<&D::zoom_udp_media_active>("zoom_udp_media_active"),
      json::required<&D::zoom_window_scan>("zoom_window_scan"),
      json::required<&D::zoom_observed_window_titles>("zoom_observed_window_titles"),
      json::required<&D::teams_audio_running>("teams_audio_running"),
      json::required<&D::facetime_window_scan>("facetime_window_scan"),
      json::optional<&D::facetime_observed_title>("facetime_observed_title").null_when_none(),
      json::required<&D::facetime_mic_attributed>("facetime_mic_attributed"),
      json::required<&D::phone_window_scan>("phone_window_scan"),
      json::optional<&D::phone_observed_title>("phone_observed_title").null_when_none(),
      json::required<&D::phone_mic_attributed>("phone_mic_attributed"),
      json::optional<&D::mic_input_active>("mic_input_active").null_when_none(),
      json::required<&D::process_mic_api_available>("process_mic_api_available"),
      json::required<&D::process_mic_inputs>("process_mic_inputs"),
      json::required<&D::dictation_app_active>("dictation_app_active"),
      json::required<&D::mic_owner>("mic_owner"),
      json::optional<&D::current_platform>("current_platform").null_when_none(),
      json::required<&D::simulated>("simulated"),
  });
  return desc;
}

namespace {

constexpr std::string_view kCallDiagnosticsLogTarget = "voro_desktop_lib::call_detect";
constexpr std::string_view kScriptProgram = "osascript";

constexpr std::array<std::string_view, 4> kRefusalMarks{"not allowed", "(-1743)", "not authorized", "(-1719)"};
constexpr std::array<std::string_view, 2> kMissingTargetMarks{"(-1728)", "Can't get application"};

Result<platform::ScriptOutput, platform::ScriptFailure> run_script(platform::ScriptRunner& scripts,
                                                                 const std::string& script) {
  return scripts.run(kScriptProgram, {"-e", script}, kDiagnosticScriptLimit);
}

MeetProbe matched_probe(bool matched) { return MeetProbeOk{matched}; }

// The text before a tab line's first tab and the text after it, both trimmed.
std::pair<std::string_view, std::string_view> split_tab_line(std::string_view line) {
  const auto tab = line.find('\t');
  if (tab == std::string_view::npos) return {trim(line), {}};
  return {trim(line.substr(0, tab)), trim(line.substr(tab + 1))};
}

bool zoom_helper_running(platform::CallEvidence& evidence) {
  return std::any_of(kZoomHelperProcesses.begin(), kZoomHelperProcesses.end(),
                     [&](std::string_view name) { return evidence.process_name_matches(name); });
}

// What the Meet tab probe learnt from the browsers it asked, short of a match.
struct BrowserSweep {
  bool any_running = false;
  bool refused = false;
  std::optional<std::string> latest_error;

  MeetProbe resolve() const {
    if (!any_running) return matched_probe(false);
    if (refused) return MeetProbePermissionDenied{};
    if (latest_error) return MeetProbeError{*latest_error};
    return matched_probe(false);
  }
};

bool any_line(std::string_view output, bool (*rule)(std::string_view)) {
  const auto lines = script_lines(output);
  return std::any_of(lines.begin(), lines.end(), rule);
}

MeetProbe zoom_window_scan(const std::vector<std::string>& titles) {
  return matched_probe(std::any_of(titles.begin(), titles.end(),
                                   [](const std::string& title) { return zoom_window_title_is_active_call(title); }));
}

// Each running tab-scripting browser gets the Meet tab script; a refusal and the latest error are remembered until
// the end, a match ends the probe.
MeetProbe meet_tab_probe(platform::CallEvidence& evidence, platform::ScriptRunner& scripts) {
  BrowserSweep sweep;
  for (const auto browser : kTabScriptingBrowsers) {
    if (!evidence.process_name_matches(browser)) continue;
    sweep.any_running = true;
    const auto outcome = run_osascript_probe(scripts, meet_tab_urls_script(browser));
    switch (outcome.kind) {
      case OsascriptOutcome::Kind::Output:
        if (any_line(outcome.text, meet_tab_url_is_call)) return matched_probe(true);
        break;
      case OsascriptOutcome::Kind::PermissionDenied:
        sweep.refused = true;
        break;
      case OsascriptOutcome::Kind::Failed:
        sweep.latest_error = outcome.text;
        break;
      case OsascriptOutcome::Kind::TimedOut:
        sweep.latest_error = fmt::format("{} automation timed out", browser);
        break;
    }
  }
  return sweep.resolve();
}

bool shows_meet(std::string_view title) {
  const auto lowered = ascii_lower(title);
  return contains(lowered, "google meet") || contains(lowered, kMeetHost);
}

// A browser's window titles are read or it shows none: this probe has no refusal and no error.
MeetProbe meet_title_probe(platform::CallEvidence& evidence) {
  for (const auto browser : kTitleScanBrowsers) {
    if (!evidence.process_name_matches(browser)) continue;
    for (const auto& title : evidence.window_titles(browser)) {
      if (shows_meet(title) && meet_window_title_is_call(title)) return matched_probe(true);
    }
  }
  return matched_probe(false);
}

// The Zoom decision, step by step; only the deciding step logs.
bool replay_zoom(platform::CallEvidence& evidence, platform::ScriptRunner& scripts) {
  if (evidence.zoom_udp_media_active()) {
    log::debug(kCallDiagnosticsLogTarget, "zoom: UDP media stream detected");
    return true;
  }
  if (zoom_helper_running(evidence)) {
    log::debug(kCallDiagnosticsLogTarget, "zoom: native subprocess detected");
    return true;
  }
  if (const auto tab = detect_zoom_browser_call(evidence, scripts)) {
    log::debug(kCallDiagnosticsLogTarget, "zoom: browser tab detected", {{"meeting_url", tab->url}});
    return true;
  }
  for (const auto& title : collect_zoom_window_titles(evidence)) {
    if (!zoom_window_title_is_active_call(title)) continue;
    log::debug(kCallDiagnosticsLogTarget, "zoom: native window title detected", {{"title", title}});
    return true;
  }
  if (evidence.input_device_running() != true &&
      !browser_process_holding_mic(evidence, external_processes_using_input(evidence))) {
    return false;
  }
  if (const auto tab = detect_zoom_browser_call(evidence, scripts)) {
    log::info(kCallDiagnosticsLogTarget, "zoom: mic+url fallback detected joined call", {{"meeting_url", tab->url}});
    return true;
  }
  if (const auto lines = chromium_tab_lines(evidence, scripts, "Google Chrome")) {
    for (const auto line : script_lines(*lines)) {
      const auto url = split_tab_line(line).first;
      if (!zoom_url_is_active_call(url)) continue;
      log::info(kCallDiagnosticsLogTarget, "zoom: mic+url fallback detected joined call (url only)", {{"url", url}});
      return true;
    }
  }
  return false;
}

// The Teams decision, step by step; only the deciding step logs.
bool replay_teams(platform::CallEvidence& evidence, platform::ScriptRunner& scripts) {
  if (evidence.process_name_matches(kTeamsAudioProcess)) {
    log::debug(kCallDiagnosticsLogTarget, "teams: native audio subprocess detected");
    return true;
  }
  for (const auto host : {kTeamsWorkHost, kTeamsPersonalHost}) {
    for (const auto browser : kTabScriptingBrowsers) {
      if (!evidence.process_name_matches(browser)) continue;
      const auto lines = run_diagnostic_osascript(scripts, browser_tab_lines_script(browser, host));
      if (!lines) continue;
      for (const auto line : script_lines(*lines)) {
        if (!teams_tab_line_is_call(line)) continue;
        log::debug(kCallDiagnosticsLogTarget, "teams: browser tab detected",
                   {{"meeting_url", split_tab_line(line).first}});
        return true;
      }
    }
  }
  for (const auto process : kTeamsAppProcesses) {
    for (const auto& title : evidence.window_titles(process)) {
      if (!teams_window_title_is_call(title)) continue;
      log::debug(kCallDiagnosticsLogTarget, "teams: native window title detected", {{"title", title}});
      return true;
    }
  }
  return false;
}

std::string_view mic_owner_text(std::uint8_t flag) {
  switch (flag) {
    case static_cast<std::uint8_t>(MicOwner::Call):
      return "call";
    case static_cast<std::uint8_t>(MicOwner::Assistant):
      return "assistant";
    default:
      return "none";
  }
}

}  // namespace

OsascriptOutcome run_osascript_probe(platform::ScriptRunner& scripts, const std::string& script) {
  using Kind = OsascriptOutcome::Kind;
  auto ran = run_script(scripts, script);
  if (!ran) {
    if (ran.error().kind == platform::ScriptFailure::Kind::TimedOut) return {Kind::TimedOut, {}};
    return {Kind::Failed, std::move(ran.error().message)};
  }
  auto& output = ran.value();
  if (output.exit_status == 0) return {Kind::Output, std::move(output.standard_output)};
  const auto both = output.standard_error + "\n" + output.standard_output;
  if (contains_any(both, kRefusalMarks)) return {Kind::PermissionDenied, {}};
  if (contains_any(both, kMissingTargetMarks)) return {Kind::Output, {}};
  const auto reason = trim(output.standard_error);
  if (reason.empty()) return {Kind::Failed, fmt::format("osascript exited {}", output.exit_status)};
  return {Kind::Failed, std::string(reason)};
}

std::optional<std::string> run_diagnostic_osascript(platform::ScriptRunner& scripts, const std::string& script) {
  auto ran = run_script(scripts, script);
  if (!ran) {
    if (ran.error().kind == platform::ScriptFailure::Kind::TimedOut) {
      log::warn(kCallDiagnosticsLogTarget, "diagnostic osascript timed out and was killed",
                {{"timeout", kDiagnosticScriptLimit}});
    }
    return std::nullopt;
  }
  if (ran.value().exit_status != 0) return std::nullopt;
  return std::move(ran.value().standard_output);
}

std::vector<std::string_view> script_lines(std::string_view output) {
  std::vector<std::string_view> lines;
  while (!output.empty()) {
    const auto end = output.find('\n');
    auto line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

AppleWindowProbe probe_apple_call_window(platform::CallEvidence& evidence, std::string_view app_name) {
  auto title = apple_call_window_title(app_name, evidence.window_titles(app_name));
  return {matched_probe(title.has_value()), std::move(title)};
}

std::vector<std::string> collect_zoom_window_titles(platform::CallEvidence& evidence) {
  std::vector<std::string> titles;
  for (const auto& title : evidence.window_titles(kZoomAppProcess)) {
    if (const auto trimmed = trim(title); !trimmed.empty()) titles.emplace_back(trimmed);
  }
  return titles;
}

std::optional<std::string> chromium_tab_lines(platform::CallEvidence& evidence, platform::ScriptRunner& scripts,
                                              std::string_view browser) {
  if (!evidence.process_name_matches(browser)) return std::nullopt;
  return run_diagnostic_osascript(scripts, browser_tab_lines_script(browser, kZoomHost));
}

std::optional<ZoomBrowserCall> detect_zoom_browser_call(platform::CallEvidence& evidence,
                                                        platform::ScriptRunner& scripts) {
  for (const auto browser : kTabScriptingBrowsers) {
    const auto lines = chromium_tab_lines(evidence, scripts, browser);
    if (!lines) continue;
    for (const auto line : script_lines(*lines)) {
      const auto [url, title] = split_tab_line(line);
      if (!zoom_url_is_active_call(url)) continue;
      if (!title.empty() && zoom_title_is_bare_lobby(title)) continue;
      return ZoomBrowserCall{std::string(url), title.empty() ? std::nullopt : std::optional(std::string(title))};
    }
  }
  return std::nullopt;
}

CallDetectDiagnostics diagnose_call_detection(SharedCallState& calls, const MicOwnerFlag& mic_owner,
                                              platform::CallEvidence& evidence, platform::ScriptRunner& scripts) {
  // Held to the end: the detector and the call commands wait while the probes run.
  std::lock_guard lock(calls.mutex);
  CallDetectDiagnostics record;
  record.mic_owner = mic_owner_text(mic_owner.value.load(std::memory_order_relaxed));

  record.zoom_observed_window_titles = collect_zoom_window_titles(evidence);
  record.zoom_window_scan = zoom_window_scan(record.zoom_observed_window_titles);

  record.process_mic_inputs = evidence.processes_using_input();
  record.process_mic_api_available = evidence.process_mic_api_available();

  auto facetime = probe_apple_call_window(evidence, "FaceTime");
  record.facetime_window_scan = std::move(facetime.probe);
  record.facetime_observed_title = std::move(facetime.title);
  auto phone = probe_apple_call_window(evidence, "Phone");
  record.phone_window_scan = std::move(phone.probe);
  record.phone_observed_title = std::move(phone.title);

  for (const auto& input : record.process_mic_inputs) {
    if (!input.input_active) continue;
    const auto platform = platform_for_conferencing_bundle(input.bundle_id);
    if (platform == CallPlatform::Facetime) record.facetime_mic_attributed = true;
    if (platform == CallPlatform::Phone) record.phone_mic_attributed = true;
  }

  record.chrome_running = evidence.process_name_matches("Google Chrome");
  record.safari_running = evidence.process_name_matches("Safari");
  record.meet_chrome_automation = meet_tab_probe(evidence, scripts);
  record.meet_title_scan = meet_title_probe(evidence);

  record.zoom_cpthost_running = replay_zoom(evidence, scripts);
  record.zoom_subprocess_active = zoom_helper_running(evidence);
  record.zoom_udp_media_active = evidence.zoom_udp_media_active();
  record.teams_audio_running = replay_teams(evidence, scripts);

  record.mic_input_active = evidence.input_device_running();
  record.dictation_app_active = dictation_app_holding_mic(evidence, external_processes_using_input(evidence),
                                                         record.process_mic_api_available);

  if (calls.state.platform) record.current_platform = std::string(wire_name(*calls.state.platform));
  record.simulated = calls.state.simulated;
  return record;
}

}  // namespace voro::calls
