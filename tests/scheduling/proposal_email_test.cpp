#include "scheduling/proposal_email.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace voro::scheduling {
namespace {

using Style = SchedulingProposalStyle;
using protocol::ProposedSlot;
using protocol::SchedulingTeamMember;

// Sunday 2025-03-09, five hours behind UTC all year.
const ReferenceTime kMarch9{std::chrono::sys_days{std::chrono::year{2025} / 3 / 9}, -300};

ProposedSlot slot(std::string label) { return {"2025-03-10T10:00:00Z", "2025-03-10T10:30:00Z", std::move(label)}; }

SchedulingTeamMember member(std::string name, bool required) {
  return {"u-" + name, std::move(name), "team@voro.test", required};
}

TEST(ProposalEmail, WritesSlotsAndTeam) {
  const auto email = build_email_body("dana lee", "Acme", "Voro", "Demo", 30,
                                      {slot("Tue Mar 10, 10:00 AM ET"), slot("Wed Mar 11, 2:00 PM ET")},
                                      {member("priya.shah", true), member("sam", true)}, "alex morgan",
                                      Style::kDefault);
  EXPECT_EQ(email.subject, "Acme <> Voro: Demo");
  EXPECT_EQ(email.body,
            "Hi Dana,\n\n"
            "Here are a few times that work on my end for a 30-minute call:\n\n"
            "• Tue Mar 10, 10:00 AM ET\n"
            "• Wed Mar 11, 2:00 PM ET\n"
            "Priya Shah and Sam from our team will join.\n\n"
            "Reply with whichever works best for you. If none of these times work, please suggest a time that does.\n\n"
            "Best,\n"
            "Alex Morgan");
}

TEST(ProposalEmail, OpenStyleWithoutSlotsOrTeam) {
  const auto email = build_email_body("  jo  ", std::nullopt, "Voro", "", 45, {}, {}, "alex", Style::kOpen);
  EXPECT_EQ(email.subject, "Meeting <> Voro: Intro");
  EXPECT_EQ(email.body,
            "Hi Jo,\n\n"
            "Would you have time for a 45-minute call in the coming days?\n"
            "Just reply with a day and time that works for you — whatever is easiest.\n\n"
            "Best,\n"
            "Alex");
}

TEST(ProposalEmail, SlotsWithoutTeamRunIntoTheClosing) {
  const auto email = build_email_body("", "Acme", "Sales", "Sync", 15, {slot("Mon 9:00 AM ET")}, {}, "",
                                      Style::kTomorrow);
  EXPECT_EQ(email.subject, "Acme <> Sales: Sync");
  EXPECT_EQ(email.body,
            "Hi ,\n\n"
            "Here are a few times that work on my end tomorrow for a 15-minute call:\n\n"
            "• Mon 9:00 AM ET\n"
            "Reply with whichever works best for you. If none of these times work, please suggest a time that does.\n\n"
            "Best,\n");
}

TEST(ProposalEmail, NamesOnlyRequiredMembersWithASerialComma) {
  const std::pair<std::vector<SchedulingTeamMember>, const char*> cases[] = {
      {{member("ana", true)}, "Ana from our team will join."},
      {{member("ana", true), member("ben.k", true), member("cy", true)}, "Ana, Ben K, and Cy from our team will join."},
      {{member("a", true), member("b", true), member("c", true), member("d", true)},
       "A, B, C, and D from our team will join."},
      {{member("optional.olga", false), member("ana", true), member("otto", false), member("cy", true)},
       "Ana and Cy from our team will join."},
  };
  for (const auto& [team, sentence] : cases) {
    const auto body = build_email_body("dana", "Acme", "Voro", "Demo", 30, {}, team, "alex", Style::kOpen).body;
    EXPECT_NE(body.find(std::string("\n") + sentence + "\n\n"), std::string::npos) << body;
    EXPECT_EQ(body.find("Olga"), std::string::npos) << body;
    EXPECT_EQ(body.find("Otto"), std::string::npos) << body;
  }
}

TEST(ProposalEmail, NoRequiredMemberLeavesOutTheTeamSentence) {
  const auto with_optional_only = build_email_body("dana", "Acme", "Voro", "Demo", 30, {slot("Tue")},
                                                   {member("otto", false)}, "alex", Style::kToday);
  const auto without_team =
      build_email_body("dana", "Acme", "Voro", "Demo", 30, {slot("Tue")}, {}, "alex", Style::kToday);
  EXPECT_EQ(with_optional_only.body, without_team.body);
}

// Cut at the last " UTC", then the zone, which says its offset in the e-mail: a zone name alone may stand for more
// than one offset.
TEST(ProposalEmail, NormalisesSlotLabelsInTheUsersZone) {
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"Tue 10:00 AM UTC", "ET", "Tue 10:00 AM ET", "Tue 10:00 AM ET (UTC-5)"},
      {"Tue 10:00 AM UTC-05:00", " ET ", "Tue 10:00 AM ET", "Tue 10:00 AM ET (UTC-5)"},
      {"Tue 10:00 UTC then UTC+1", "EST", "Tue 10:00 UTC then EST", "Tue 10:00 UTC then EST (UTC-5)"},
      {"Tue 10:00 AM UTC", "UTC-5", "Tue 10:00 AM UTC-5", "Tue 10:00 AM UTC-5"},
      {"Tue 10:00 utc", "ET", "Tue 10:00 utc", "Tue 10:00 utc"},
      {"Tue 10:00 UTC", "  ", "Tue 10:00 UTC", "Tue 10:00 UTC"},
      {"Tue 10:00", "ET", "Tue 10:00", "Tue 10:00"},
  };
  for (const auto& [label, zone, relabelled, normalised] : cases) {
    EXPECT_EQ(relabelled_slot(label, zone), relabelled);
    std::vector<ProposedSlot> slots = {slot(label)};
    normalize_slot_labels(slots, zone, kMarch9);
    EXPECT_EQ(slots[0].label, normalised);
    EXPECT_EQ(slots[0].start_iso, "2025-03-10T10:00:00Z");  // only labels change
  }
  // A start that cannot be read is labelled with today's offset.
  std::vector<ProposedSlot> unread = {{"not a time", "", "Wed 9:00 UTC"}};
  normalize_slot_labels(unread, "ET", kMarch9);
  EXPECT_EQ(unread[0].label, "Wed 9:00 ET (UTC-5)");
}

}  // namespace
}  // namespace voro::scheduling
