#include "act/scheduling_intent.h"

#include <algorithm>
#include <array>

#include "act/intent_keywords.h"
#include "act/request_text.h"
#include "base/email_extract.h"
#include "base/phrase_rule.h"
#include "base/text.h"
#include "base/unicode_text.h"
#include "scheduling/meeting_time.h"

namespace voro::act {
namespace {

constexpr std::array<std::string_view, 9> kSchedulePhrases = {
    "set up", "setup", "schedule", "book", "find time", "propose", "coordinate", "arrange", "line up"};
// Shorthands that count only as whole pieces: "sch a call" does, "school" does not.
constexpr std::array<std::string_view, 2> kScheduleShorthands = {"sched", "sch"};
// "set" is a schedule verb only beside a calendar noun and one of these.
constexpr std::array<std::string_view, 3> kSetCompanions = {" with ", " up", " on "};
constexpr std::array<std::string_view, 2> kInviteVerbs = {"send", "invite"};
constexpr std::array<std::string_view, 2> kRecipientLinks = {" to ", " with "};
constexpr std::array<std::string_view, 2> kMeetingWords = {"meeting", "call"};

bool is_calendar_change(std::string_view lowered) { return has_delete_verb(lowered) || has_update_verb(lowered); }

// An e-mail address in the request, or a name of at least two bytes.
bool names_recipient(std::string_view request) {
  return extract_email_from_text(request).has_value() || extract_calendar_query(request).size() >= 2;
}

bool names_meeting_time(std::string_view text, const scheduling::ReferenceTime& reference) {
  return scheduling::has_meeting_datetime(text, reference.offset_minutes, reference.now);
}

}  // namespace

bool has_schedule_verb(std::string_view lowered) {
  if (contains_any(lowered, kSchedulePhrases)) return true;
  for (const auto piece : split_at(lowered, [](char32_t c) { return !is_alphanumeric(c); })) {
    if (std::find(kScheduleShorthands.begin(), kScheduleShorthands.end(), piece) != kScheduleShorthands.end()) {
      return true;
    }
  }
  return contains(lowered, "set") && has_calendar_noun(lowered) && contains_any(lowered, kSetCompanions);
}

bool has_outbound_meeting_send(std::string_view lowered) {
  return contains_any(lowered, kInviteVerbs) && contains_any(lowered, kRecipientLinks) &&
         (has_calendar_noun(lowered) || contains_any(lowered, kMeetingWords));
}

bool should_direct_book(std::string_view request, const scheduling::ReferenceTime& reference) {
  const std::string t = ascii_lower(request);
  if (is_calendar_change(t)) return false;
  const bool asks_for_event = has_schedule_verb(t) || has_outbound_meeting_send(t) ||
                              (has_calendar_noun(t) && contains_any(t, kRecipientLinks));
  return asks_for_event && names_recipient(request) && names_meeting_time(request, reference);
}

bool should_outbound_create(std::string_view request, const scheduling::ReferenceTime& reference) {
  const std::string t = ascii_lower(request);
  if (is_calendar_change(t) || !has_outbound_meeting_send(t) || !names_recipient(request)) return false;
  return !should_direct_book(request, reference);
}

bool is_coordinate_intent(std::string_view request, const scheduling::ReferenceTime& reference) {
  const std::string t = ascii_lower(request);
  if (is_calendar_change(t) || names_meeting_time(t, reference) || has_outbound_meeting_send(t)) return false;
  if (!has_schedule_verb(t)) return false;
  return has_calendar_noun(t) || contains(t, " with ");
}

bool should_prefer_calendar_create(std::string_view request, const scheduling::ReferenceTime& reference) {
  return should_direct_book(request, reference) || should_outbound_create(request, reference);
}

}  // namespace voro::act
