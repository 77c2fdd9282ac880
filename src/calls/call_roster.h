#pragma once
// Who is on the call, guessed from text: a caller's name and telephone number in the call window's title, and
// probable participant names in the titles and accessibility text of recent meeting windows.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace voro::calls {

struct CallIdentity {
  std::optional<std::string> display_name;
  std::optional<std::string> phone_number;  // digits only, "+" in front when written with one

  bool operator==(const CallIdentity&) const = default;
};

nlohmann::json to_json(const CallIdentity& identity);

// One recent screen capture as the roster reads it.
struct RosterCapture {
  std::string app_name;
  std::string window_title;
  std::optional<std::string> accessibility_text;
};

// The newest `limit` screen captures, newest first, or the screen history's error.
using CaptureHistory = std::function<Result<std::vector<RosterCapture>, std::string>(std::size_t limit)>;

// Runs an AppleScript text; the script's output when it ran and succeeded, else none.
using ScriptRunner = std::function<std::optional<std::string>(const std::string& script)>;

// The pieces of a text that may each be one name: split at line breaks, ",", ";", "|", "•", " - " and " – ",
// each cleaned, empty ones dropped, in text order.
std::vector<std::string> candidate_pieces(std::string_view text);
// Trimmed of white space and of brackets, dashes and colons at both ends, inner white space made single spaces.
std::string clean_name_candidate(std::string_view text);
// Two to four words, each starting with a capital A-Z, without digits, "@" or words of meeting chrome.
bool is_probable_person_name(std::string_view text);
// The first telephone number of the text: 7 to 15 digits in one run, on a line that is not about meeting ids,
// passcodes or extensions.
std::optional<std::string> phone_number_in(std::string_view text);

// `current_call_identity`: a null title counts as empty.
CallIdentity current_call_identity(const std::optional<std::string>& window_title);

// `current_call_candidate_names`: the probable names in the title and in the last eight captures of meeting
// windows, sorted, each once. A failing history leaves the names from the title.
std::vector<std::string> current_call_candidate_names(const std::optional<std::string>& window_title,
                                                      const CaptureHistory& history);

// `dump_meeting_accessibility_tree`: the accessibility text of the meeting application's windows ("teams",
// "meet" or "zoom", any letter case), or "no accessibility text available for {}" with the argument as given.
Result<std::string, std::string> dump_meeting_accessibility_tree(std::string_view platform, const ScriptRunner& run);

}  // namespace voro::calls
