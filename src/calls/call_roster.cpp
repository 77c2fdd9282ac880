#include "calls/call_roster.h"

#include <array>
#include <set>

#include <fmt/format.h>

#include "base/text.h"

namespace voro::calls {
namespace {

constexpr std::array<std::string_view, 15> kNameDisqualifiers{
    "google meet", "microsoft teams", "zoom meeting", "participants", "participant", "meeting",  "camera",
    "microphone",  "present",         "share screen", "leave",        "chat",        "caption",  "settings",
    "you"};

constexpr std::array<std::string_view, 8> kPhoneLineDisqualifiers{
    "meeting id", "meeting-id", "passcode", "password", "pin", "code", "extension", "ext"};

constexpr std::array<std::string_view, 5> kMeetingAppHints{"zoom", "meet", "teams", "chrome", "facetime"};

constexpr std::size_t kHistoryDepth = 8;
constexpr std::size_t kShortestPhoneNumber = 7;
constexpr std::size_t kLongestPhoneNumber = 15;

struct DumpTarget {
  std::string_view platform;
  std::string_view processes;  // AppleScript list items, quoted and joined by ", "
};

constexpr std::array kDumpTargets{
    DumpTarget{"teams",
               R"("Microsoft Teams", "MSTeams", "Google Chrome", "Microsoft Edge", "Arc", "Brave Browser")"},
    DumpTarget{"meet", R"("Google Chrome", "Microsoft Edge", "Brave Browser", "Arc", "Dia", "Opera", "Vivaldi", )"
                       R"("Firefox", "Safari", "Aside")"},
    DumpTarget{"zoom", R"("zoom.us")"},
};

constexpr std::string_view kDumpScript = R"(on collectText(theElement)
  set collected to ""
  try
    set elementValue to value of theElement
    if elementValue is not missing value and (elementValue as text) is not "" then set collected to collected & (elementValue as text) & linefeed
  end try
  try
    set elementDescription to description of theElement
    if elementDescription is not missing value and (elementDescription as text) is not "" then set collected to collected & (elementDescription as text) & linefeed
  end try
  try
    repeat with childElement in UI elements of theElement
      set collected to collected & my collectText(childElement)
    end repeat
  end try
  return collected
end collectText

set output to ""
tell application "System Events"
  repeat with processName in {{{}}}
    try
      set theProcess to first application process whose name is (processName as text)
      repeat with theWindow in windows of theProcess
        set output to output & my collectText(theWindow)
      end repeat
    end try
  end repeat
end tell
return output
)";

bool contains_any(std::string_view lowered, const auto& words) {
  for (const auto word : words) {
    if (lowered.find(word) != std::string_view::npos) return true;
  }
  return false;
}

// Length of the UTF-8 sequence that starts with this byte (1 for stray continuation bytes).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The code points of a text as byte slices (invalid bytes one at a time).
std::vector<std::string_view> code_points(std::string_view text) {
  std::vector<std::string_view> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto length = std::min(sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
    points.push_back(text.substr(i, length));
    i += length;
  }
  return points;
}

bool is_space(std::string_view point) { return trim(point).empty(); }

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t at = 0;
  for (const auto point : code_points(text)) {
    if (is_space(point)) {
      if (at > start) words.push_back(text.substr(start, at - start));
      start = at + point.size();
    }
    at += point.size();
  }
  if (at > start) words.push_back(text.substr(start, at - start));
  return words;
}

std::vector<std::string_view> split_at_any(std::string_view text, std::initializer_list<std::string_view> separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    bool matched = false;
    for (const auto separator : separators) {
      if (text.substr(i, separator.size()) == separator) {
        parts.push_back(text.substr(start, i - start));
        i += separator.size();
        start = i;
        matched = true;
        break;
      }
    }
    if (!matched) ++i;
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool starts_with_any(std::string_view text, const auto& prefixes, std::size_t& length) {
  for (const auto prefix : prefixes) {
    if (text.substr(0, prefix.size()) == prefix) {
      length = prefix.size();
      return true;
    }
  }
  return false;
}

constexpr std::array<std::string_view, 8> kNameEdgeMarks{"(", ")", "-", ":", "[", "]", "\u2013", "\u2014"};

bool ends_with_any(std::string_view text, const auto& suffixes, std::size_t& length) {
  for (const auto suffix : suffixes) {
    if (text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
      length = suffix.size();
      return true;
    }
  }
  return false;
}

// Characters a written telephone number may hold between its digits.
bool is_number_separator(std::string_view point) {
  return point == " " || point == "(" || point == ")" || point == "-" || point == "." || point == "\u00A0" ||
         point == "\u2011" || point == "\u2013";
}

bool is_digit(std::string_view point) { return point.size() == 1 && point[0] >= '0' && point[0] <= '9'; }

std::optional<std::string> phone_number_in_line(std::string_view line) {
  if (contains_any(ascii_lower(line), kPhoneLineDisqualifiers)) return std::nullopt;
  std::string run;
  bool international = false;
  bool skipping = false;  // after a dropped run, until a digit, a "+" or a separator
  const auto answer = [&] { return (international ? "+" : "") + run; };
  for (const auto point : code_points(line)) {
    if (skipping) {
      if (!is_digit(point) && point != "+" && !is_number_separator(point)) continue;
      skipping = false;
      international = point == "+";
      if (!is_digit(point)) continue;
    }
    if (is_digit(point)) {
      run += point;
      if (run.size() > kLongestPhoneNumber) return std::nullopt;
      continue;
    }
    if (is_number_separator(point)) continue;
    if (point == "+" && run.empty()) {
      international = true;
      continue;
    }
    // Anything else, a "+" after digits included, ends the run.
    if (run.size() >= kShortestPhoneNumber) return answer();
    run.clear();
    international = false;
    skipping = true;
  }
  if (run.size() >= kShortestPhoneNumber) return answer();
  return std::nullopt;
}

void add_names_from_text(std::string_view text, std::set<std::string>& names) {
  for (auto& piece : candidate_pieces(text)) {
    if (is_probable_person_name(piece)) names.insert(std::move(piece));
  }
}

}  // namespace

nlohmann::json to_json(const CallIdentity& identity) {
  const auto text = [](const std::optional<std::string>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
  };
  return {{"display_name", text(identity.display_name)}, {"phone_number", text(identity.phone_number)}};
}

std::string clean_name_candidate(std::string_view text) {
  auto rest = trim(text);
  std::size_t length = 0;
  while (starts_with_any(rest, kNameEdgeMarks, length)) rest.remove_prefix(length);
  while (ends_with_any(rest, kNameEdgeMarks, length)) rest.remove_suffix(length);
  std::string cleaned;
  for (const auto word : split_whitespace(rest)) {
    if (!cleaned.empty()) cleaned += ' ';
    cleaned += word;
  }
  return cleaned;
}

std::vector<std::string> candidate_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  for (const auto part : split_at_any(text, {"\n", "\r", ",", ";", "|", "\u2022"})) {
    for (const auto hyphenated : split_at_any(part, {" - "})) {
      for (const auto piece : split_at_any(hyphenated, {" \u2013 "})) {
        if (auto cleaned = clean_name_candidate(piece); !cleaned.empty()) pieces.push_back(std::move(cleaned));
      }
    }
  }
  return pieces;
}

bool is_probable_person_name(std::string_view text) {
  if (contains_any(ascii_lower(text), kNameDisqualifiers)) return false;
  if (text.find('@') != std::string_view::npos) return false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') return false;
  }
  const auto words = split_whitespace(text);
  if (words.size() < 2 || words.size() > 4) return false;
  for (const auto word : words) {
    if (word[0] < 'A' || word[0] > 'Z') return false;
  }
  return true;
}

std::optional<std::string> phone_number_in(std::string_view text) {
  for (auto line : split_at_any(text, {"\n"})) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto number = phone_number_in_line(line)) return number;
  }
  return std::nullopt;
}

CallIdentity current_call_identity(const std::optional<std::string>& window_title) {
  const std::string_view title = window_title ? std::string_view(*window_title) : std::string_view();
  CallIdentity identity;
  for (auto& piece : candidate_pieces(title)) {
    if (is_probable_person_name(piece)) {
      identity.display_name = std::move(piece);
      break;
    }
  }
  identity.phone_number = phone_number_in(title);
  return identity;
}

std::vector<std::string> current_call_candidate_names(const std::optional<std::string>& window_title,
                                                      const CaptureHistory& history) {
  std::set<std::string> names;
  if (window_title) add_names_from_text(*window_title, names);
  if (auto captures = history(kHistoryDepth); captures.ok()) {
    for (const auto& capture : captures.value()) {
      if (!contains_any(ascii_lower(capture.app_name + " " + capture.window_title), kMeetingAppHints)) continue;
      add_names_from_text(capture.window_title, names);
      if (capture.accessibility_text) add_names_from_text(*capture.accessibility_text, names);
    }
  }
  return {names.begin(), names.end()};
}

Result<std::string, std::string> dump_meeting_accessibility_tree(std::string_view platform, const ScriptRunner& run) {
  const auto unavailable = [&] { return err(fmt::format("no accessibility text available for {}", platform)); };
  const auto wanted = ascii_lower(platform);
  for (const auto& target : kDumpTargets) {
    if (target.platform != wanted) continue;
    const auto output = run(fmt::format(kDumpScript, target.processes));
    if (!output) return unavailable();
    auto text = std::string(trim(to_valid_utf8(*output)));
    if (text.empty()) return unavailable();
    return text;
  }
  return unavailable();
}

}  // namespace voro::calls
