#include "platform/desktop/page_recovery.h"

namespace voro::platform::desktop {

PageRecovery recover_page(PageEnds& ends, bool page_loaded, std::chrono::steady_clock::time_point now) {
  if (!page_loaded) return PageRecovery::Nothing;
  const bool again = ends.last && now - *ends.last < kPageEndedAgainWithin;
  ends.last = now;
  return again ? PageRecovery::SayStopped : PageRecovery::Reload;
}

std::string_view web_process_end_name(WebProcessEnd end) {
  switch (end) {
    case WebProcessEnd::Crashed: return "crashed";
    case WebProcessEnd::ExceededMemoryLimit: return "exceeded its memory limit";
    case WebProcessEnd::Hung: return "stopped answering and was ended";
  }
  return "crashed";
}

PageCheckStep check_page(PageCheck& check, std::chrono::steady_clock::time_point now) {
  if (!check.asked) {
    check.asked = now;
    return PageCheckStep::Ask;
  }
  return now - *check.asked >= kPageHungAfter ? PageCheckStep::Hung : PageCheckStep::Wait;
}

}  // namespace voro::platform::desktop
