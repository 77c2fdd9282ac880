#include "calls/diagnostic_scripts.h"

#include "base/text.h"
#include "base/web_hosts.h"

namespace voro::calls {
namespace {

// AppleScript writes lists in braces, so the parameters are marked with %NAME% rather than format fields.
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

}  // namespace

std::string meet_tab_urls_script(std::string_view browser) {
  return replace_all(replace_all(kMeetTabUrls, "%BROWSER%", browser), "%MEET_HOST%", kMeetHost);
}

std::string browser_tab_lines_script(std::string_view browser, std::string_view fragment) {
  return replace_all(replace_all(kBrowserTabLines, "%BROWSER%", browser), "%FRAGMENT%", fragment);
}

}  // namespace voro::calls
