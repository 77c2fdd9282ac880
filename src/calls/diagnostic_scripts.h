#pragma once
// The desktop automation scripts with which the call-detection diagnostics read browser tabs, one item per line.
// Names put into a script come from the program's own lists, never from outside.

#include <string>
#include <string_view>

namespace voro::calls {

// The URL of every tab of `browser` on the Google Meet host.
std::string meet_tab_urls_script(std::string_view browser);
// "URL<TAB>title" for every tab of `browser` whose URL contains `fragment`.
std::string browser_tab_lines_script(std::string_view browser, std::string_view fragment);

}  // namespace voro::calls
