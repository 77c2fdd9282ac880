#pragma once
// What a window does when the web process under its page ends without being asked to, or stops answering: the
// page is loaded again, and reads what it shows from the native side as every page does when it loads. A process
// that ends again soon after such a reload would end again at every reload (a page that crashes its renderer as it
// draws): the window then says so and waits for the user instead of loading in a loop.
//
// A hung process (stuck in a script, a driver or a lock, or stopped) ends nothing by itself and would leave the
// window frozen for good: every shown page is asked a trivial question now and then, and a page that leaves it
// unanswered for kPageHungAfter has its web process ended, which then counts as any other end. A page that nothing
// reached since its last answer (no event, call, show or click) runs only its own timers, which at rest wake it
// every few tens of seconds: it is asked far less often, so that a desktop at rest leaves its web process asleep.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace voro::platform::desktop {

// Within this time of the previous end, an end counts as "again at once".
inline constexpr std::chrono::seconds kPageEndedAgainWithin{30};

// How long a shown page may leave the question unanswered, how often the shown pages are looked at (a page that
// something reached is asked then), and how often a page that nothing reached is asked.
inline constexpr std::chrono::seconds kPageHungAfter{10};
inline constexpr std::chrono::seconds kPageCheckEvery{5};
inline constexpr std::chrono::seconds kPageAtRestAskedEvery{60};

// Hung: the program ended the process because a page it held stopped answering; the program ends it for nothing
// else.
enum class WebProcessEnd : std::uint8_t { Crashed, ExceededMemoryLimit, Hung };

enum class PageRecovery : std::uint8_t {
  Nothing,     // nothing to recover: the window's page was never loaded (it loads at the next show)
  Reload,      // load the page again
  SayStopped,  // ended again at once: show the window's notice, and reload only when the user asks
};

// The last unasked end under one window's page.
struct PageEnds {
  std::optional<std::chrono::steady_clock::time_point> last;
};

// Decides, and notes the end in `ends` when it counts. Every kind of end is recovered alike.
PageRecovery recover_page(PageEnds& ends, bool page_loaded, std::chrono::steady_clock::time_point now);

std::string_view web_process_end_name(WebProcessEnd end);

// The question a shown page is asked: when the one still waiting for its answer was asked, when the last one was,
// and whether something reached the page since (a fresh check counts as reached: a page just loaded is asked).
struct PageCheck {
  std::optional<std::chrono::steady_clock::time_point> asked;
  std::optional<std::chrono::steady_clock::time_point> last_asked;
  bool reached = true;
};

enum class PageCheckStep : std::uint8_t {
  Ask,    // ask the page now (noted as asked)
  Wait,   // a question waits, not for long yet
  Hung,   // a question waited kPageHungAfter: end the page's web process
  Quiet,  // nothing reached the page since it last answered, not long ago: nothing to ask
};

// What to do at a check of a shown page; any answer, or an error in its place, clears `check.asked`.
PageCheckStep check_page(PageCheck& check, std::chrono::steady_clock::time_point now);

// The window's notice once its page will not stay up.
inline constexpr std::string_view kPageStoppedText = "This window of Voro stopped working.";
inline constexpr std::string_view kPageReloadLabel = "Reload";

}  // namespace voro::platform::desktop
