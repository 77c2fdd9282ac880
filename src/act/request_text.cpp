#include "act/request_text.h"

#include <algorithm>
#include <array>
#include <vector>

#include "act/intent_phrases.h"
#include "base/email_extract.h"
#include "base/text.h"
#include "base/unicode_text.h"
#include "scheduling/meeting_time.h"
#include "scheduling/person_name.h"

namespace voro::act {
namespace {

struct SpokenTime {
  std::string_view phrase;
  std::string_view clock;
};
// Applied in order, each to every occurrence: the longer phrases first, so "four forty five p m" never becomes
// "4:45 p m".
constexpr std::array<SpokenTime, 9> kSpokenTimes = {{
    {"four forty five p m", "4:45pm"},
    {"four forty five pm", "4:45pm"},
    {"four forty five a m", "4:45am"},
    {"four forty five am", "4:45am"},
    {"four forty five", "4:45"},
    {"four fifteen", "4:15"},
    {"four thirty", "4:30"},
    {"three thirty", "3:30"},
    {"two thirty", "2:30"},
}};

// Whole words that never name the event or person a request is about.
constexpr std::array<std::string_view, 124> kQueryStopWords = {
    "cancel",    "delete",   "remove",    "drop",      "clear",     "off",      "reschedule", "move",
    "change",    "update",   "edit",      "push",      "postpone",  "shift",    "set",        "setup",
    "up",        "book",     "find",      "time",      "propose",   "coordinate", "arrange",  "line",
    "send",      "email",    "mail",      "meeting",   "event",     "call",     "calendar",   "invite",
    "appointment", "sync",   "demo",      "the",       "my",        "a",        "an",         "with",
    "please",    "can",      "could",     "you",       "for",       "me",       "on",         "at",
    "to",        "today",    "tomorrow",  "tonight",   "this",      "that",     "of",         "and",
    "from",      "schedule", "scheduled", "sch",       "sched",     "back",     "until",      "till",
    "by",        "am",       "pm",        "next",      "week",      "morning",  "afternoon",  "evening",
    "noon",      "right",    "now",       "asap",      "immediately", "instant", "soon",      "possible",
    "currently", "urgent",   "urgently",  "monday",    "mon",       "tuesday",  "tue",        "tues",
    "wednesday", "wed",      "thursday",  "thu",       "thur",      "thurs",    "friday",     "fri",
    "saturday",  "sat",      "sunday",    "sun",       "january",   "february", "march",      "april",
    "may",       "june",     "july",      "august",    "september", "october",  "november",   "december",
    "jan",       "feb",      "mar",       "apr",       "jun",       "jul",      "aug",        "sep",
    "sept",      "oct",      "nov",       "dec",
};

bool is_stop_word(std::string_view word) {
  return std::find(kQueryStopWords.begin(), kQueryStopWords.end(), word) != kQueryStopWords.end();
}

bool starts_with_digit(std::string_view word) { return word.front() >= '0' && word.front() <= '9'; }

// Words that count the units of a duration: digits, or a number written out.
constexpr std::array<std::string_view, 16> kCountWords = {
    "a",   "an",     "half",    "one",    "two",    "three", "four",  "five",
    "ten", "twelve", "fifteen", "twenty", "thirty", "forty", "sixty", "ninety",
};

bool is_count(std::string_view word) {
  return starts_with_digit(word) || std::find(kCountWords.begin(), kCountWords.end(), word) != kCountWords.end();
}

// The part of an address before its first '@', with '.' and '_' read as blanks.
std::string address_name(std::string_view address) {
  std::string name(address.substr(0, address.find('@')));
  std::replace(name.begin(), name.end(), '.', ' ');
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

}  // namespace

std::string normalize_mention_tokens(std::string_view request) {
  std::string out;
  bool first = true;
  for (auto word : split_at(request, is_white_space)) {
    while (word.starts_with('@')) word.remove_prefix(1);
    if (!first) out.push_back(' ');
    out.append(word);
    first = false;
  }
  return out;
}

std::string normalize_spoken_meeting_times(std::string_view request) {
  const std::string lowered = ascii_lower(request);
  std::string replaced = lowered;
  for (const auto& [phrase, clock] : kSpokenTimes) replaced = replace_all(replaced, phrase, clock);
  return replaced == lowered ? std::string(request) : replaced;
}

std::string extract_calendar_query(std::string_view request) {
  std::string text = normalize_mention_tokens(ascii_lower(request));
  for (const auto phrase : phrases::kImmediateTimePhrases) text = replace_all(text, phrase, " ");
  const auto words = split_at(text, [](char32_t c) { return !is_alphanumeric(c); });
  // "a 30 minute call", "an hour", "forty five minutes": how long the meeting lasts, not who it is with.
  std::vector<bool> in_duration(words.size(), false);
  for (std::size_t unit = 1; unit < words.size(); ++unit) {
    if (!scheduling::is_duration_unit(words[unit]) || !is_count(words[unit - 1])) continue;
    in_duration[unit] = true;
    for (std::size_t count = unit; count > 0 && is_count(words[count - 1]); --count) in_duration[count - 1] = true;
  }
  std::string query;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (is_stop_word(words[i]) || starts_with_digit(words[i]) || in_duration[i]) continue;
    if (!query.empty()) query.push_back(' ');
    query.append(words[i]);
  }
  return query;
}

std::string prospect_display_name(std::string_view request, std::string_view address) {
  if (extract_email_from_text(request)) return scheduling::format_person_name(address_name(address));
  const std::string query = extract_calendar_query(request);
  return scheduling::format_person_name(query.empty() ? address_name(address) : query);
}

std::optional<std::string> requested_update_start_iso(std::string_view request,
                                                      const scheduling::ReferenceTime& reference) {
  const auto parse = [&reference](std::string_view text) {
    return scheduling::parse_meeting_datetime(text, reference.offset_minutes, reference.now, reference.offset_at);
  };
  const auto last_to = ascii_lower(request).rfind(" to ");
  if (last_to != std::string::npos) {
    if (auto start = parse(request.substr(last_to + 4))) return start;
  }
  return parse(request);
}

}  // namespace voro::act
