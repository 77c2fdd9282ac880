#pragma once
// What a window does when the web process under its page ends without being asked to: the page is loaded again,
// and reads what it shows from the native side as every page does when it loads. A process that ends again soon
// after such a reload would end again at every reload (a page that crashes its renderer as it draws): the window
// then says so and waits for the user instead of loading in a loop.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace voro::platform::desktop {

// Within this time of the previous end, an end counts as "again at once".
inline constexpr std::chrono::seconds kPageEndedAgainWithin{30};

enum class WebProcessEnd : std::uint8_t { Crashed, ExceededMemoryLimit, EndedByUs };

enum class PageRecovery : std::uint8_t {
  Nothing,     // nothing to recover: we ended it, or the window's page was never loaded (it loads at the next show)
  Reload,      // load the page again
  SayStopped,  // ended again at once: show the window's notice, and reload only when the user asks
};

// The last unasked end under one window's page.
struct PageEnds {
  std::optional<std::chrono::steady_clock::time_point> last;
};

// Decides, and notes the end in `ends` when it counts.
PageRecovery recover_page(PageEnds& ends, WebProcessEnd end, bool page_loaded, std::chrono::steady_clock::time_point now);

std::string_view web_process_end_name(WebProcessEnd end);

// The window's notice once its page will not stay up.
inline constexpr std::string_view kPageStoppedText = "This window of Voro stopped working.";
inline constexpr std::string_view kPageReloadLabel = "Reload";

}  // namespace voro::platform::desktop
