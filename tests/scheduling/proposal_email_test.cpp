#include "scheduling/proposal_email.h"

#include <gtest/gtest.h>

namespace voro::scheduling {
namespace {

using Style = SchedulingProposalStyle;

TEST(ProposalEmail, WritesSlotsAndTeam) {
  const auto email = build_email_body("dana lee", "Acme", "Voro", "Demo", 30,
                                      {"Tue Mar 10, 10:00 AM ET", "Wed Mar 11, 2:00 PM ET"}, {"priya.shah", "sam"},
                                      "alex morgan", Style::Default);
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
  const auto email = build_email_body("  jo  ", std::nullopt, "Voro", "", 45, {}, {}, "alex", Style::Open);
  EXPECT_EQ(email.subject, "Meeting <> Voro: Intro");
  EXPECT_EQ(email.body,
            "Hi Jo,\n\n"
            "Would you have time for a 45-minute call in the coming days?\n"
            "Just reply with a day and time that works for you — whatever is easiest.\n\n"
            "Best,\n"
            "Alex");
}

TEST(ProposalEmail, SlotsWithoutTeamRunIntoTheClosing) {
  const auto email =
      build_email_body("", "Acme", "Sales", "Sync", 15, {"Mon 9:00 AM ET"}, {}, "", Style::Tomorrow);
  EXPECT_EQ(email.subject, "Acme <> Sales: Sync");
  EXPECT_EQ(email.body,
            "Hi ,\n\n"
            "Here are a few times that work on my end tomorrow for a 15-minute call:\n\n"
            "• Mon 9:00 AM ET\n"
            "Reply with whichever works best for you. If none of these times work, please suggest a time that does.\n\n"
            "Best,\n");
}

TEST(ProposalEmail, NamesTheTeamWithASerialComma) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"ana"}, "Ana from our team will join."},
      {{"ana", "ben.k", "cy"}, "Ana, Ben K, and Cy from our team will join."},
      {{"a", "b", "c", "d"}, "A, B, C, and D from our team will join."},
  };
  for (const auto& [names, sentence] : cases) {
    const auto body = build_email_body("dana", "Acme", "Voro", "Demo", 30, {}, names, "alex", Style::Open).body;
    EXPECT_NE(body.find(std::string("\n") + sentence + "\n\n"), std::string::npos) << body;
  }
}

TEST(ProposalEmail, RelabelsSlotsInTheUsersZone) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Tue 10:00 AM UTC", "ET", "Tue 10:00 AM ET"},
      {"Tue 10:00 AM UTC-05:00", " ET ", "Tue 10:00 AM ET"},
      {"Tue 10:00 UTC then UTC+1", "IST", "Tue 10:00 UTC then IST"},
      {"Tue 10:00 utc", "ET", "Tue 10:00 utc"},
      {"Tue 10:00 UTC", "  ", "Tue 10:00 UTC"},
      {"Tue 10:00", "ET", "Tue 10:00"},
  };
  for (const auto& [label, zone, expected] : cases) EXPECT_EQ(relabelled_slot(label, zone), expected);
}

}  // namespace
}  // namespace voro::scheduling
