#include "calls/call_classifiers.h"

#include <vector>

#include "base/phrase_rule.h"
#include "base/text.h"
#include "base/web_hosts.h"

namespace voro::calls {
namespace {

constexpr std::array<std::string_view, 6> kZoomBareLobbyTitles{
    "zoom", "zoom us", "zoom workplace", "sign in - zoom", "zoom cloud meetings", "join meeting - zoom"};
constexpr std::array<std::string_view, 6> kZoomWorkplaceNonCallTitles{
    "home - zoom workplace",     "docs - zoom workplace",     "meetings - zoom workplace",
    "team chat - zoom workplace", "schedule - zoom workplace", "whiteboards - zoom workplace"};
constexpr std::array<std::string_view, 2> kZoomCallPhrases{"zoom meeting", "personal meeting room"};
constexpr std::array<std::string_view, 4> kZoomCallTitleEndings{" - zoom", " - zoom workplace", "| zoom",
                                                                "| zoom workplace"};
constexpr std::array<std::string_view, 3> kZoomEndedSegments{"leave", "left", "end"};
constexpr std::array<std::string_view, 6> kMeetLeftPhrases{
    "you left the meeting", "you've left the meeting", "you have left the meeting",
    "return to home screen", "returning to home screen", "rejoin"};
constexpr std::array<std::string_view, 4> kTeamsGenericTabTitles{"microsoft teams", "teams", "join a team",
                                                                 "join conversation"};
constexpr std::array<std::string_view, 3> kTeamsCallPhrases{"teams meeting", "meeting with", "call with"};
constexpr std::array<std::string_view, 7> kTeamsNonCallSections{"",      "chat",     "apps",    "teams",
                                                                "files", "calendar", "activity"};
constexpr std::string_view kTeamsTitleEnding = "| microsoft teams";
constexpr std::array<std::string_view, 3> kFacetimeNonCallTitles{"Recents", "FaceTime", "New FaceTime"};
constexpr std::array<std::string_view, 6> kPhoneNonCallTitles{"Phone",    "Keypad",    "Recents",
                                                              "Contacts", "Favorites", "Voicemail"};

constexpr std::size_t kMeetingNumberDigits = 9;
constexpr std::size_t kShortSegment = 8;

bool is_one_of(std::string_view text, const auto& list) {
  for (const auto entry : list) {
    if (text == entry) return true;
  }
  return false;
}

bool ends_with(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::size_t leading_digits(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && is_ascii_digit(text[count])) ++count;
  return count;
}

// The text up to the first "/", "?" or "#".
std::string_view segment(std::string_view text) { return text.substr(0, text.find_first_of("/?#")); }

std::string_view skip_slashes(std::string_view text) {
  const auto first = text.find_first_not_of('/');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

bool zoom_web_client_is_call(std::string_view after_marker) {
  const auto first = segment(after_marker);
  if (first.empty()) return false;
  const auto rest = skip_slashes(after_marker.substr(first.size()));
  if (first.size() <= kShortSegment) {
    return (first == "join" || first == "start") && leading_digits(rest) >= kMeetingNumberDigits;
  }
  if (leading_digits(first) != first.size()) return false;
  return !is_one_of(segment(rest), kZoomEndedSegments);
}

}  // namespace

bool meet_code_matches(std::string_view text) {
  constexpr std::array<std::size_t, 3> kPieceLengths{3, 4, 3};
  std::size_t piece = 0;
  std::size_t length = 0;
  for (const char c : text) {
    if (c == '-') {
      if (piece >= 2 || length != kPieceLengths[piece]) return false;
      ++piece;
      length = 0;
    } else if (c >= 'a' && c <= 'z') {
      ++length;
    } else {
      return false;
    }
  }
  return piece == 2 && length == kPieceLengths[2];
}

bool zoom_url_is_active_call(std::string_view url) {
  const auto lowered = ascii_lower(trim(url));
  const std::string_view text = lowered;
  if (const auto wc = text.find("/wc/"); wc != std::string_view::npos) {
    return zoom_web_client_is_call(text.substr(wc + 4));
  }
  for (const std::string_view marker : {"/j/", "/w/", "/s/"}) {
    if (const auto at = text.find(marker); at != std::string_view::npos) {
      return leading_digits(text.substr(at + marker.size())) >= kMeetingNumberDigits;
    }
  }
  return false;
}

bool zoom_title_is_bare_lobby(std::string_view title) {
  const auto trimmed = trim(title);
  return trimmed.empty() || is_one_of(ascii_lower(trimmed), kZoomBareLobbyTitles);
}

bool zoom_window_title_is_active_call(std::string_view title) {
  if (zoom_title_is_bare_lobby(title)) return false;
  const auto lowered = ascii_lower(trim(title));
  if (is_one_of(lowered, kZoomWorkplaceNonCallTitles)) return false;
  if (contains_any(lowered, kZoomCallPhrases)) return true;
  for (const auto ending : kZoomCallTitleEndings) {
    if (ends_with(lowered, ending)) return true;
  }
  return false;
}

bool meet_tab_url_is_call(std::string_view url) {
  const auto lowered = ascii_lower(trim(url));
  const std::string_view text = lowered;
  const auto host = text.find(kMeetHost);
  if (host == std::string_view::npos) return false;
  auto rest = text.substr(host + kMeetHost.size());
  if (!rest.empty() && rest.front() == ':') {
    const auto slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  } else {
    rest = skip_slashes(rest);
  }
  return meet_code_matches(segment(rest));
}

bool meet_window_title_is_call(std::string_view title) {
  const auto trimmed = trim(title);
  if (trimmed.empty()) return false;
  if (equals_ignoring_ascii_case(trimmed, "Google Meet") || equals_ignoring_ascii_case(trimmed, "Meet")) return false;
  const auto lowered = ascii_lower(trimmed);
  if (contains_any(lowered, kMeetLeftPhrases)) return false;
  if (contains(lowered, "google meet")) return true;
  // A meeting code anywhere in the title, in its own letter case: runs of ASCII letters and "-".
  std::size_t start = 0;
  for (std::size_t i = 0; i <= trimmed.size(); ++i) {
    if (i < trimmed.size() && (is_ascii_letter(trimmed[i]) || trimmed[i] == '-')) continue;
    if (i > start && meet_code_matches(trimmed.substr(start, i - start))) return true;
    start = i + 1;
  }
  return false;
}

bool teams_tab_line_is_call(std::string_view line) {
  const auto tab = line.find('\t');
  const auto url = ascii_lower(trim(line.substr(0, tab)));
  const auto title = tab == std::string_view::npos ? std::string_view() : trim(line.substr(tab + 1));
  const auto work = std::string(kTeamsWorkHost);
  const bool meeting_url = contains(url, work + "/l/meetup-join") || contains(url, work + "/meet/") ||
                           contains(url, work + "/v2/") || contains(url, work + "/_#/meet/") ||
                           contains(url, std::string(kTeamsPersonalHost) + "/meet/") ||
                           (contains(url, work) && contains(url, "/meeting/"));
  return meeting_url && !title.empty() && !is_one_of(ascii_lower(title), kTeamsGenericTabTitles);
}

bool teams_window_title_is_call(std::string_view title) {
  const auto lowered = ascii_lower(trim(title));
  if (lowered.empty() || lowered == "teams" || lowered == "microsoft teams") return false;
  if (contains_any(lowered, kTeamsCallPhrases)) return true;
  if (!ends_with(lowered, kTeamsTitleEnding)) return false;
  const auto section = trim(std::string_view(lowered).substr(0, lowered.size() - kTeamsTitleEnding.size()));
  return !is_one_of(section, kTeamsNonCallSections);
}

std::optional<std::string> apple_call_window_title(std::string_view app_name,
                                                   const std::vector<std::string>& window_titles) {
  const bool facetime = app_name == "FaceTime";
  if (!facetime && app_name != "Phone") return std::nullopt;
  for (const auto& window_title : window_titles) {
    const auto title = trim(window_title);
    if (title.empty()) continue;
    if (facetime ? is_one_of(title, kFacetimeNonCallTitles) : is_one_of(title, kPhoneNonCallTitles)) continue;
    return std::string(title);
  }
  return std::nullopt;
}

}  // namespace voro::calls
