#include "calls/diagnostic_scripts.h"

#include "base/text.h"
#include "base/web_hosts.h"

namespace voro::calls {
namespace {

// AppleScript writes lists in braces, so the parameters are marked with %NAME% rather than format fields.
constexpr std::string_view kZoomProcessCount = R"(tell application "System Events"
  try
    return (count of (every process whose name contains "zoom")) as text
  on error errorMessage number errorNumber
    return "ERROR:" & errorNumber & ":" & errorMessage
  end try
end tell)";

constexpr std::string_view kZoomWindowTitles = R"(set found to {}
tell application "System Events"
  try
    repeat with zoomProcess in (every process whose name contains "zoom" or name contains "Zoom")
      repeat with zoomWindow in (every window of zoomProcess)
        set windowName to name of zoomWindow
        if windowName is not missing value and windowName is not "" then set end of found to windowName
      end repeat
    end repeat
  on error
    return ""
  end try
end tell
set AppleScript's text item delimiters to linefeed
return found as text)";

constexpr std::string_view kAppWindowList = R"(tell application "System Events"
  try
    if not (exists process "%PROCESS%") then return ""
    set AppleScript's text item delimiters to linefeed
    return (name of every window of process "%PROCESS%") as text
  on error errorMessage number errorNumber
    %ON_ERROR%
  end try
end tell)";

constexpr std::string_view kMeetTabUrls = R"(set found to {}
tell application "%BROWSER%"
  repeat with browserWindow in windows
    repeat with browserTab in tabs of browserWindow
      set tabURL to URL of browserTab
      if tabURL contains "%MEET_HOST%" then set end of found to tabURL
    end repeat
  end repeat
end tell
set AppleScript's text item delimiters to linefeed
return found as text)";

constexpr std::string_view kBrowserTabLines = R"(set found to {}
tell application "%BROWSER%"
  repeat with browserWindow in windows
    repeat with browserTab in tabs of browserWindow
      set tabURL to URL of browserTab
      if tabURL contains "%FRAGMENT%" then set end of found to tabURL & tab & (title of browserTab)
    end repeat
  end repeat
end tell
set AppleScript's text item delimiters to linefeed
return found as text)";

constexpr std::string_view kMeetWindowTitles = R"(tell application "System Events"
  try
    set browserProcesses to (every application process whose name is "%BROWSER%")
    if browserProcesses is {} then return ""
    set found to {}
    repeat with browserProcess in browserProcesses
      repeat with browserWindow in (every window of browserProcess)
        set windowName to name of browserWindow
        if windowName contains "Google Meet" or windowName contains "%MEET_HOST%" then set end of found to windowName
      end repeat
    end repeat
    set AppleScript's text item delimiters to linefeed
    return found as text
  on error errorMessage number errorNumber
    return "ERROR:" & errorNumber & ":" & errorMessage
  end try
end tell)";

constexpr std::string_view kReportError = R"(return "ERROR:" & errorNumber & ":" & errorMessage)";
constexpr std::string_view kAnswerNothing = R"(return "")";

std::string with_meet_host(std::string text) { return replace_all(text, "%MEET_HOST%", kMeetHost); }

}  // namespace

std::string zoom_process_count_script() { return std::string(kZoomProcessCount); }

std::string zoom_window_titles_script() { return std::string(kZoomWindowTitles); }

std::string app_window_list_script(std::string_view process) {
  return replace_all(replace_all(kAppWindowList, "%PROCESS%", process), "%ON_ERROR%", kReportError);
}

std::string teams_window_list_script(std::string_view process) {
  return replace_all(replace_all(kAppWindowList, "%PROCESS%", process), "%ON_ERROR%", kAnswerNothing);
}

std::string meet_tab_urls_script(std::string_view browser) {
  return with_meet_host(replace_all(kMeetTabUrls, "%BROWSER%", browser));
}

std::string browser_tab_lines_script(std::string_view browser, std::string_view fragment) {
  return replace_all(replace_all(kBrowserTabLines, "%BROWSER%", browser), "%FRAGMENT%", fragment);
}

std::string meet_window_titles_script(std::string_view browser) {
  return with_meet_host(replace_all(kMeetWindowTitles, "%BROWSER%", browser));
}

}  // namespace voro::calls
