#pragma once
// Yes-or-no rules over one browser tab URL, tab line or window title: does it show a live Zoom, Google Meet
// or Microsoft Teams call, or a FaceTime or Phone call window. No input or output; the probes that gather the
// texts apply them.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voro::calls {

// Browsers whose tabs (URL and title) can be read by script, in probing order.
inline constexpr std::array<std::string_view, 16> kTabScriptingBrowsers{
    "Google Chrome",       "Google Chrome Canary", "Google Chrome Beta",    "Google Chrome Dev",
    "Chromium",            "Microsoft Edge",       "Microsoft Edge Beta",   "Microsoft Edge Dev",
    "Microsoft Edge Canary", "Brave Browser",      "Brave Browser Beta",    "Brave Browser Nightly",
    "Opera",               "Opera GX",             "Vivaldi",               "Aside"};

// Browsers whose window titles are scanned, in probing order.
inline constexpr std::array<std::string_view, 21> kTitleScanBrowsers{
    "Google Chrome", "Google Chrome Canary", "Google Chrome Beta",    "Google Chrome Dev", "Chromium",
    "Microsoft Edge", "Microsoft Edge Beta", "Microsoft Edge Dev",   "Microsoft Edge Canary", "Brave Browser",
    "Brave Browser Beta", "Brave Browser Nightly", "Arc", "Dia", "Opera", "Opera GX", "Vivaldi", "Aside",
    "Safari", "Firefox", "Zen"};

inline constexpr std::array<std::string_view, 6> kZoomHelperProcesses{"CptHost",        "aomhost",
                                                                      "airhost",        "caphost",
                                                                      "ZoomHybridConf", "zCCIMeetingHost"};
// The Zoom client, whose windows the diagnostics read.
inline constexpr std::string_view kZoomAppProcess = "zoom";
inline constexpr std::string_view kTeamsAudioProcess = "Teams Meeting Audio";
inline constexpr std::array<std::string_view, 3> kTeamsAppProcesses{"MSTeams", "Microsoft Teams", "Teams"};

// A Google Meet code: three, four and three lower-case letters joined by "-".
bool meet_code_matches(std::string_view text);

bool zoom_url_is_active_call(std::string_view url);
// Zoom's idle window titles (the empty title included).
bool zoom_title_is_bare_lobby(std::string_view title);
bool zoom_window_title_is_active_call(std::string_view title);

// A Meet tab URL whose path is a meeting code.
bool meet_tab_url_is_call(std::string_view url);
// A browser window title of a Meet meeting (not the landing page, not the page after leaving).
bool meet_window_title_is_call(std::string_view title);
// A tab line "URL<TAB>title" of a Teams meeting with a meeting's own title.
bool teams_tab_line_is_call(std::string_view line);
// A Teams application window title of a meeting or call.
bool teams_window_title_is_call(std::string_view title);

// The call window title among the window titles of "FaceTime" or "Phone": the first that is not one of the
// application's own non-call windows. None for other applications.
std::optional<std::string> apple_call_window_title(std::string_view app_name,
                                                   const std::vector<std::string>& window_titles);

}  // namespace voro::calls
