#pragma once
// The desktop automation scripts the call-detection diagnostics run. Each answers one item per line; the ones
// that read System Events answer "ERROR:" + number + ":" + message when the query fails, so a refusal can be told
// from an empty answer. Names put into a script come from the program's own lists, never from outside.

#include <string>
#include <string_view>

namespace voro::calls {

// The count of processes whose name contains "zoom", as text.
std::string zoom_process_count_script();
// Every non-empty window name of the Zoom processes; the empty text when the query fails.
std::string zoom_window_titles_script();
// The window names of the process `process`; the empty text when no such process runs.
std::string app_window_list_script(std::string_view process);
// As app_window_list_script, but a failing query answers the empty text.
std::string teams_window_list_script(std::string_view process);
// The URL of every tab of `browser` on the Google Meet host.
std::string meet_tab_urls_script(std::string_view browser);
// "URL<TAB>title" for every tab of `browser` whose URL contains `fragment`.
std::string browser_tab_lines_script(std::string_view browser, std::string_view fragment);
// The window names of the application process named exactly `browser` that show Google Meet; the empty text when
// it does not run.
std::string meet_window_titles_script(std::string_view browser);

}  // namespace voro::calls
