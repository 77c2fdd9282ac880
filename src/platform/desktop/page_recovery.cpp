#include "platform/desktop/page_recovery.h"

namespace voro::platform::desktop {

PageRecovery recover_page(PageEnds& ends, WebProcessEnd end, bool page_loaded,
                          std::chrono::steady_clock::time_point now) {
  if (end == WebProcessEnd::EndedByUs || !page_loaded) return PageRecovery::Nothing;
  const bool again = ends.last && now - *ends.last < kPageEndedAgainWithin;
  ends.last = now;
  return again ? PageRecovery::SayStopped : PageRecovery::Reload;
}

std::string_view web_process_end_name(WebProcessEnd end) {
  switch (end) {
    case WebProcessEnd::Crashed: return "crashed";
    case WebProcessEnd::ExceededMemoryLimit: return "exceeded its memory limit";
    case WebProcessEnd::EndedByUs: return "ended by the program";
  }
  return "crashed";
}

}  // namespace voro::platform::desktop
