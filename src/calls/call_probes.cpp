#include "calls/call_probes.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/app_paths.h"
#include "base/text.h"
#include "base/web_hosts.h"
#include "calls/bundle_rules.h"

namespace voro::calls {
namespace {

struct TitleRule {
  std::string_view phrase;
  CallPlatform platform;
};

// Tested in order on the lower-cased title of the frontmost window.
constexpr std::array kBrowserTitleRules{
    TitleRule{"google meet", CallPlatform::Meet},
    TitleRule{kMeetHost, CallPlatform::Meet},
    TitleRule{"microsoft teams", CallPlatform::Teams},
    TitleRule{kTeamsTitleHost, CallPlatform::Teams},
    TitleRule{"zoom", CallPlatform::Zoom},
};

}  // namespace

std::vector<ProcessMicInput> external_processes_using_input(CallEvidence& evidence) {
  auto inputs = evidence.processes_using_input();
  std::erase_if(inputs, [](const ProcessMicInput& entry) {
    return !entry.input_active || is_voro_bundle_id(entry.bundle_id);
  });
  return inputs;
}

bool browser_process_holding_mic(CallEvidence& evidence, const std::vector<ProcessMicInput>& inputs) {
  const bool safari_running = evidence.process_name_matches("Safari");
  return std::any_of(inputs.begin(), inputs.end(), [&](const ProcessMicInput& entry) {
    return entry.input_active && (is_chromium_browser_bundle(entry.bundle_id) || is_safari_bundle(entry.bundle_id) ||
                                  (safari_running && is_webkit_helper_bundle(entry.bundle_id)));
  });
}

CallPlatform platform_for_browser_title(std::string_view title) {
  const auto lowered = ascii_lower(title);
  for (const auto& rule : kBrowserTitleRules) {
    if (lowered.find(rule.phrase) != std::string::npos) return rule.platform;
  }
  return CallPlatform::Other;
}

std::optional<CallPlatform> conferencing_process_using_mic(CallEvidence& evidence,
                                                           const std::vector<ProcessMicInput>& inputs,
                                                           bool browser_holding_mic) {
  for (const auto& entry : inputs) {
    if (const auto platform = platform_for_conferencing_bundle(entry.bundle_id)) return platform;
  }
  if (!browser_holding_mic) {
    const bool talking = std::any_of(inputs.begin(), inputs.end(), [](const ProcessMicInput& entry) {
      return entry.input_active && entry.output_active && !is_dictation_app_identity(entry.bundle_id);
    });
    return talking ? std::optional(CallPlatform::Other) : std::nullopt;
  }
  return platform_for_browser_title(evidence.frontmost_window_title().value_or(""));
}

bool dictation_app_holding_mic(CallEvidence& evidence, const std::vector<ProcessMicInput>& inputs,
                               bool process_mic_api_available) {
  if (process_mic_api_available) {
    return std::any_of(inputs.begin(), inputs.end(), [](const ProcessMicInput& entry) {
      return entry.input_active && is_dictation_app_identity(entry.bundle_id);
    });
  }
  return std::any_of(kDictationWords.begin(), kDictationWords.end(),
                     [&](std::string_view word) { return evidence.process_name_matches(word); });
}

}  // namespace voro::calls
