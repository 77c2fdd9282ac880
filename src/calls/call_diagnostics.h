#pragma once
// `diagnose_call_detection`: every call-detection probe run once on demand and answered as one record, which the
// settings page shows line by line. Besides the probes the detector uses, it reads the conferencing programs' and
// browsers' window titles, runs the desktop automation scripts that read browser tabs, and replays the Zoom and
// Teams decisions step by step, logging the step that decided. Nothing it learns is kept or acted upon.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calls/call_state.h"
#include "platform/call_evidence.h"
#include "platform/script_runner.h"
#include "protocol/json/descriptor.h"

namespace voro::calls {

// The outcome of one probe, written tagged by "kind".
struct MeetProbeOk {
  bool matched = false;  // the probe found a call
  bool operator==(const MeetProbeOk&) const = default;
};
struct MeetProbePermissionDenied {  // automation or accessibility access was refused
  bool operator==(const MeetProbePermissionDenied&) const = default;
};
struct MeetProbeError {
  std::string message;
  bool operator==(const MeetProbeError&) const = default;
};
struct MeetProbe : std::variant<MeetProbeOk, MeetProbePermissionDenied, MeetProbeError> {
  using variant::variant;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<MeetProbeOk>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<MeetProbePermissionDenied>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<MeetProbeError>);
const protocol::json::UnionDesc& describe(protocol::json::Tag<MeetProbe>);

// The answer of `diagnose_call_detection`, keys in this order; the nullable ones are written as null.
struct CallDetectDiagnostics {
  bool chrome_running = false;
  bool safari_running = false;
  MeetProbe meet_chrome_automation;
  MeetProbe meet_title_scan;
  bool zoom_cpthost_running = false;  // the Zoom replay's verdict, whichever step decided
  bool zoom_subprocess_active = false;
  bool zoom_udp_media_active = false;
  MeetProbe zoom_window_scan;
  std::vector<std::string> zoom_observed_window_titles;
  bool teams_audio_running = false;  // the Teams replay's verdict
  MeetProbe facetime_window_scan;
  std::optional<std::string> facetime_observed_title;
  bool facetime_mic_attributed = false;
  MeetProbe phone_window_scan;
  std::optional<std::string> phone_observed_title;
  bool phone_mic_attributed = false;
  std::optional<bool> mic_input_active;
  bool process_mic_api_available = false;
  std::vector<platform::ProcessMicInput> process_mic_inputs;
  bool dictation_app_active = false;
  std::string mic_owner;                        // "call", "assistant" or "none"
  std::optional<std::string> current_platform;  // the running call's platform by its wire name
  bool simulated = false;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<CallDetectDiagnostics>);

// Each script run is bounded; a script still running then is killed and reaped.
inline constexpr std::chrono::seconds kDiagnosticScriptLimit{3};

struct OsascriptOutcome {
  enum class Kind : std::uint8_t { Output, PermissionDenied, Failed, TimedOut };
  Kind kind = Kind::Output;
  std::string text;  // Output: standard output as it is; Failed: why
};

// Runs a script and reads its exit: a refusal of access, a missing target application (an empty output) or a
// failure are told apart from standard error and output.
OsascriptOutcome run_osascript_probe(platform::ScriptRunner& scripts, const std::string& script);
// Runs a script and gives its standard output only when it exited with status 0.
std::optional<std::string> run_diagnostic_osascript(platform::ScriptRunner& scripts, const std::string& script);

// The non-empty lines of script output, each without a trailing carriage return and trimmed, in order.
std::vector<std::string_view> script_lines(std::string_view output);

struct AppleWindowProbe {
  MeetProbe probe;
  std::optional<std::string> title;  // the call window's title, only when the probe matched
};
// The call window among the windows of "FaceTime" or "Phone".
AppleWindowProbe probe_apple_call_window(platform::CallEvidence& evidence, std::string_view app_name);

// The titles of the Zoom program's windows, trimmed, in order.
std::vector<std::string> collect_zoom_window_titles(platform::CallEvidence& evidence);

// The tab lines of `browser` for tabs on the Zoom web host; none when it does not run or the script fails.
std::optional<std::string> chromium_tab_lines(platform::CallEvidence& evidence, platform::ScriptRunner& scripts,
                                              std::string_view browser);

struct ZoomBrowserCall {
  std::string url;
  std::optional<std::string> title;  // none when the tab's title is empty
  bool operator==(const ZoomBrowserCall&) const = default;
};
// The first Zoom meeting tab of the tab-scripting browsers whose title is not a bare lobby.
std::optional<ZoomBrowserCall> detect_zoom_browser_call(platform::CallEvidence& evidence,
                                                        platform::ScriptRunner& scripts);

// The command: holds the call state's lock for its whole run, so the detector waits while it probes.
CallDetectDiagnostics diagnose_call_detection(SharedCallState& calls, const MicOwnerFlag& mic_owner,
                                              platform::CallEvidence& evidence, platform::ScriptRunner& scripts);

}  // namespace voro::calls
