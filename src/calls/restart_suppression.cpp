#include "calls/restart_suppression.h"

#include "base/text.h"

namespace voro::calls {

std::string normalize_meeting_url(std::string_view url) {
  auto text = trim(url);
  text = text.substr(0, text.find('#'));
  text = text.substr(0, text.find('?'));
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return ascii_lower(text);
}

bool should_suppress_restart(std::chrono::steady_clock::time_point now, const CallState& suppression,
                             const std::optional<MeetingSignal>& signal, std::optional<CallPlatform> conf) {
  const bool signal_has_link = signal && signal->meeting_url;
  const auto same_link = [&] {
    return normalize_meeting_url(*suppression.suppress_url) == normalize_meeting_url(*signal->meeting_url);
  };
  if (suppression.suppress_until && now < *suppression.suppress_until) {
    if (!signal_has_link) return true;
    if (suppression.suppress_url && same_link()) return true;
  }
  if (!suppression.suppress_platform) return false;
  const bool platform_in_evidence =
      (signal && signal->platform == *suppression.suppress_platform) || conf == suppression.suppress_platform;
  if (!platform_in_evidence) return false;
  if (!signal_has_link || !suppression.suppress_url) return true;
  return same_link();
}

}  // namespace voro::calls
