#pragma once
// The evidence probes the detector builds a poll from: which outside programs record, whether a browser or a
// dictation tool holds the microphone, and which conferencing platform the microphone holders point to.

#include <optional>
#include <string_view>
#include <vector>

#include "calls/call_platform.h"
#include "platform/call_evidence.h"

namespace voro::calls {

using platform::CallEvidence;
using platform::ProcessMicInput;

// The audio clients that record, leaving out the program's own, in the sound server's order.
std::vector<ProcessMicInput> external_processes_using_input(CallEvidence& evidence);

bool browser_process_holding_mic(CallEvidence& evidence, const std::vector<ProcessMicInput>& inputs);

// The platform of the first conferencing program in the list; else, when a browser records (the answer of
// browser_process_holding_mic, which the caller has already asked), the platform the frontmost window's title
// names; else Other for a program that both records and plays.
std::optional<CallPlatform> conferencing_process_using_mic(CallEvidence& evidence,
                                                           const std::vector<ProcessMicInput>& inputs,
                                                           bool browser_holding_mic);

// The web meeting a browser window title names (Meet, Teams or Zoom), else Other.
CallPlatform platform_for_browser_title(std::string_view title);

// With the per-process list: a recording program is a dictation tool. Without it: a process whose command line
// names a dictation word runs.
bool dictation_app_holding_mic(CallEvidence& evidence, const std::vector<ProcessMicInput>& inputs,
                               bool process_mic_api_available);

}  // namespace voro::calls
