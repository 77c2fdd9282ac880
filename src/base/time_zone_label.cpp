#include "base/time_zone_label.h"

#include <ctime>

#include <algorithm>

#include <fmt/format.h>

#include "base/subprocess.h"
#include "base/text.h"
#include "base/unicode_text.h"

namespace voro {
namespace {

std::optional<std::string> usable_abbreviation(const std::optional<std::string>& candidate) {
  if (!candidate) return std::nullopt;
  const auto text = trim(*candidate);
  const bool letters = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  if (text.empty() || text.size() > 5 || !letters) return std::nullopt;
  return std::string(text);
}

// "UTC", "UTC+4", "UTC-3:30": a label goes out to customers with the times it names, so +5:45 must not read as +5.
std::string utc_offset_label(long offset_minutes) {
  if (offset_minutes == 0) return "UTC";
  const char sign = offset_minutes < 0 ? '-' : '+';
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  if (magnitude % 60 == 0) return fmt::format("UTC{}{}", sign, magnitude / 60);
  return fmt::format("UTC{}{}:{:02}", sign, magnitude / 60, magnitude % 60);
}

// Dashes, minus and plus signs as people and programs write them in their plain forms; brackets and separators
// around a zone become blanks.
constexpr std::pair<std::string_view, std::string_view> kLabelSpellings[] = {
    {"\u2212", "-"}, {"\u2013", "-"}, {"\u2012", "-"}, {"\u2010", "-"}, {"\u2011", "-"}, {"\uff0d", "-"},
    {"\ufe63", "-"}, {"\uff0b", "+"}, {"(", " "},       {")", " "},       {"[", " "},       {"]", " "},
    {"{", " "},       {"}", " "},       {"<", " "},       {">", " "},       {",", " "},       {";", " "},
    {"/", " "},       {"|", " "},
};

// Zone letters and the offsets they stand for; letters used by several zones have a row for each.
struct ZoneLetters {
  std::string_view letters;
  long minutes;
};
constexpr ZoneLetters kZoneLetters[] = {
    {"UTC", 0},     {"GMT", 0},     {"UT", 0},      {"Z", 0},       {"WET", 0},     {"WEST", 60},
    {"BST", 60},    {"IST", 330},   {"IST", 60},    {"IST", 120},   {"CET", 60},    {"CEST", 120},
    {"MET", 60},    {"MEST", 120},  {"EET", 120},   {"EEST", 180},  {"MSK", 180},   {"WAT", 60},
    {"CAT", 120},   {"SAST", 120},  {"EAT", 180},   {"PKT", 300},   {"NPT", 345},   {"ICT", 420},
    {"WIB", 420},   {"WITA", 480},  {"WIT", 540},   {"HKT", 480},   {"SGT", 480},   {"PHT", 480},
    {"AWST", 480},  {"JST", 540},   {"KST", 540},   {"ACST", 570},  {"ACDT", 630},  {"AEST", 600},
    {"AEDT", 660},  {"NZST", 720},  {"NZDT", 780},  {"NST", -210},  {"NDT", -150},  {"AST", -240},
    {"AST", 180},   {"ADT", -180},  {"EST", -300},  {"EDT", -240},  {"CST", -360},  {"CST", 480},
    {"CDT", -300},  {"MST", -420},  {"MDT", -360},  {"PST", -480},  {"PST", 480},   {"PDT", -420},
    {"AKST", -540}, {"AKDT", -480}, {"HST", -600},  {"HDT", -540},  {"SST", -660},  {"ET", -300},
    {"ET", -240},   {"CT", -360},   {"CT", -300},   {"MT", -420},   {"MT", -360},   {"PT", -480},
    {"PT", -420},
};

bool is_sign(char c) { return c == '+' || c == '-'; }

std::optional<long> digits_value(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// One written offset, lower case: "utc", "gmt", or a sign and hours with minutes maybe, after "utc" or "gmt" or
// alone ("utc-4", "gmt+05:30", "utc-0500", "-0500", "+05:30").
std::optional<long> written_offset(std::string_view word) {
  const bool named = word.starts_with("utc") || word.starts_with("gmt");
  if (named) word.remove_prefix(3);
  if (word.empty()) return named ? std::optional<long>(0) : std::nullopt;
  if (!is_sign(word.front())) return std::nullopt;
  const bool west = word.front() == '-';
  word.remove_prefix(1);
  std::optional<long> hours;
  std::optional<long> minutes = 0;
  if (const auto colon = word.find(':'); colon != std::string_view::npos) {
    if (colon > 2 || word.size() - colon - 1 != 2) return std::nullopt;
    hours = digits_value(word.substr(0, colon));
    minutes = digits_value(word.substr(colon + 1));
  } else if (word.size() <= 2) {
    hours = digits_value(word);
  } else if (word.size() <= 4) {
    hours = digits_value(word.substr(0, word.size() - 2));
    minutes = digits_value(word.substr(word.size() - 2));
  }
  if (!hours || !minutes || *hours > 14 || *minutes > 59 || *hours * 60 + *minutes > 14 * 60) return std::nullopt;
  const long magnitude = *hours * 60 + *minutes;
  return west ? -magnitude : magnitude;
}

// A zone name's letters as zones write them: one to five capitals ("EDT", "ET", "NZST"), not a meridiem. "Tue" and
// "Eastern" name no zone here.
bool is_zone_letters(std::string_view word) {
  if (word.empty() || word.size() > 5 || word == "AM" || word == "PM" || word == "A" || word == "P") return false;
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::string tz_label_for_offset(long offset_minutes) {
  switch (offset_minutes) {
    case -480: return "PT";
    case -420: return "MT";
    case -360: return "CT";
    case -300:
    case -240: return "ET";
    default: return utc_offset_label(offset_minutes);
  }
}

std::string tz_label_in_other_season(const std::optional<std::string>& abbreviation, long offset_minutes) {
  if (auto label = usable_abbreviation(abbreviation)) return *label;
  return utc_offset_label(offset_minutes);
}

LabelZone label_zone(std::string_view label) {
  std::string text(label);
  for (const auto& [from, to] : kLabelSpellings) text = replace_all(text, from, to);
  std::vector<std::string> tokens;
  for (const auto piece : split_at(text, is_white_space)) {
    std::string token(piece);
    while (!token.empty() && (token.back() == '.' || token.back() == ':')) token.pop_back();
    if (!token.empty()) tokens.push_back(std::move(token));
  }
  // "utc - 5" and "utc -5" are one offset; a sign alone is joined only to the digits after it.
  std::vector<std::string> words;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    std::string word = tokens[i];
    const std::string lower = ascii_lower(word);
    if ((lower == "utc" || lower == "gmt") && i + 1 < tokens.size() && is_sign(tokens[i + 1].front())) {
      word += tokens[++i];
      if (word.size() == 4 && i + 1 < tokens.size() && tokens[i + 1].front() >= '0' && tokens[i + 1].front() <= '9') {
        word += tokens[++i];
      }
    }
    words.push_back(std::move(word));
  }
  // The zone words after the time, read from the end: offsets, "utc" or "gmt", and letters.
  LabelZone zone;
  std::vector<std::string_view> letters;  // as written
  for (auto word = words.rbegin(); word != words.rend(); ++word) {
    if (const auto offset = written_offset(ascii_lower(*word))) {
      if (!zone.offset_minutes) zone.offset_minutes = offset;
    } else if (is_zone_letters(*word)) {
      letters.insert(letters.begin(), *word);
    } else {
      break;
    }
  }
  if (!letters.empty()) {
    std::string joined;
    for (const auto word : letters) {
      if (!joined.empty()) joined.push_back(' ');
      joined.append(word);
    }
    zone.letters = std::move(joined);
  }
  return zone;
}

std::optional<long> offset_stated_by_label(std::string_view label) { return label_zone(label).offset_minutes; }

std::vector<long> offsets_named_by_letters(std::string_view letters) {
  std::vector<long> offsets;
  for (const auto& [name, minutes] : kZoneLetters) {
    if (name == letters) offsets.push_back(minutes);
  }
  return offsets;
}

std::string label_stating_offset(std::string_view zone_label, long offset_minutes) {
  const std::string_view zone = trim(zone_label);
  if (zone.empty()) return utc_offset_label(offset_minutes);
  if (offset_stated_by_label(zone) == offset_minutes) return std::string(zone);
  return fmt::format("{} ({})", zone, utc_offset_label(offset_minutes));
}

std::string choose_tz_label(const std::optional<std::string>& library_abbreviation,
                            const std::function<std::optional<std::string>()>& date_program_output,
                            long utc_offset_seconds) {
  if (auto label = usable_abbreviation(library_abbreviation)) return *label;
  if (auto label = usable_abbreviation(date_program_output())) return *label;
  return tz_label_for_offset(utc_offset_seconds / 60);
}

std::string local_tz_label() {
  ::tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buffer[64] = {};
  std::optional<std::string> abbreviation;
  if (std::strftime(buffer, sizeof buffer, "%Z", &local) > 0) abbreviation = buffer;

  const auto from_date = []() -> std::optional<std::string> {
    const auto output = run_program({"date", "+%Z"});
    if (!output || output->exit_status != 0) return std::nullopt;
    return to_valid_utf8(output->standard_output);
  };
  return choose_tz_label(abbreviation, from_date, local.tm_gmtoff);
}

}  // namespace voro
