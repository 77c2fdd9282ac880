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
  if (check.asked) return now - *check.asked >= kPageHungAfter ? PageCheckStep::Hung : PageCheckStep::Wait;
  if (!check.reached && check.last_asked && now - *check.last_asked < kPageAtRestAskedEvery) {
    return PageCheckStep::Quiet;
  }
  check.asked = now;
  check.last_asked = now;
  check.reached = false;
  return PageCheckStep::Ask;
}

}  // namespace voro::platform::desktop
