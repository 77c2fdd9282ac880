#include <gtest/gtest.h>

#include "scheduling/meeting_signature.h"
#include "scheduling/meeting_subject.h"
#include "scheduling/person_name.h"
#include "scheduling/proposal_style.h"

namespace voro::scheduling {
namespace {

using Style = SchedulingProposalStyle;

TEST(PersonName, CapitalisesEachPiece) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {" \t ", ""},
      {"dana.lee", "Dana Lee"},
      {"  JEAN-PAUL   o'neil ", "Jean Paul O'neil"},
      {"mary\t\tann..smith_jr", "Mary Ann Smith Jr"},
      {"éLODIE", "Élodie"},
      {"ßen", "SSen"},
      {"xİ", "Xi\u0307"},
      {"zoë\u00a0ng", "Zoë Ng"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(format_person_name(text), name) << text;
}

TEST(PersonName, JoinsALastNameThatIsNotBlank) {
  EXPECT_EQ(contact_full_name("dana", std::string("lee")), "Dana Lee");
  EXPECT_EQ(contact_full_name("dana", std::string("  ")), "Dana");
  EXPECT_EQ(contact_full_name("dana", std::nullopt), "Dana");
  EXPECT_EQ(contact_full_name("JO ANN", std::string("van-dyke")), "Jo Ann Van Dyke");
  EXPECT_EQ(contact_full_name(protocol::CrmContact{"dana", "lee", "dana@acme.test", "co1", "Acme"}), "Dana Lee");
  EXPECT_EQ(contact_full_name(protocol::CrmContact{"dana", "\t", std::nullopt, std::nullopt, std::nullopt}), "Dana");
}

TEST(MeetingSubject, FillsBlankParts) {
  EXPECT_EQ(scheduling_meeting_subject(std::nullopt, std::nullopt, "  "), "Meeting <> Voro: Intro");
  EXPECT_EQ(scheduling_meeting_subject(" ", "", "Sync"), "Meeting <> Voro: Sync");
  EXPECT_EQ(scheduling_meeting_subject(" Acme ", " Team X ", " Demo "), "Acme <> Team X: Demo");
}

TEST(MeetingSubject, TakesTheObjectiveFromTheFirstKeyword) {
  const std::pair<const char*, const char*> cases[] = {
      {"Book a DEMO and a follow-up", "Demo"}, {"discovery call with Acme", "Discovery"},
      {"introduce me to Dana", "Intro"},       {"deal review with Acme", "Deal review"},
      {"async check-in", "Sync"},              {"follow up with Dana", "Follow-up"},
      {"quick chat", "Intro"},                 {"", "Intro"},
  };
  for (const auto& [intent, objective] : cases) EXPECT_EQ(default_meeting_objective(intent), objective) << intent;
}

TEST(ProposalStyle, FollowsTheFirstRuleThatHolds) {
  const std::pair<const char*, Style> cases[] = {
      {"ask Dana when works for her tomorrow", Style::kOpen},
      {"What's your availability next week", Style::kOpen},
      {"send times you're free for a call", Style::kOpen},
      {"a call today or tomorrow", Style::kTomorrow},
      {"meet this afternoon", Style::kToday},
      {"ASAP please", Style::kToday},
      {"next week sometime", Style::kThisWeek},
      {"schedule a call with Dana", Style::kOpen},
      {"invite Dana to a meeting", Style::kOpen},
      {"send some times for a call", Style::kDefault},
      {"schedule a meeting with options", Style::kDefault},
      {"find a slot with Dana", Style::kDefault},
      {"", Style::kDefault},
  };
  for (const auto& [intent, style] : cases) EXPECT_EQ(infer_scheduling_proposal_style(intent), style) << intent;
}

TEST(ProposalStyle, IntroducesTheTimesInTheStyle) {
  const std::pair<Style, const char*> cases[] = {
      {Style::kDefault, "Here are a few times that work on my end for a 30-minute call:"},
      {Style::kToday, "Here are a few times that work on my end today for a 30-minute call:"},
      {Style::kTomorrow, "Here are a few times that work on my end tomorrow for a 30-minute call:"},
      {Style::kThisWeek, "Here are a few times that work on my end this week for a 30-minute call:"},
      {Style::kOpen, "Would you have time for a 30-minute call in the coming days?"},
  };
  for (const auto& [style, sentence] : cases) EXPECT_EQ(scheduling_proposal_email_intro(style, 30), sentence);
  EXPECT_EQ(scheduling_proposal_email_intro(Style::kOpen, -5),
            "Would you have time for a -5-minute call in the coming days?");
}

TEST(MeetingSignature, EndsWithOneSignature) {
  const std::pair<std::optional<std::string_view>, const char*> cases[] = {
      {std::nullopt, "Sent with Voro"},
      {"   ", "Sent with Voro"},
      {"Sent with Voro\n— sent by voro\n", "Sent with Voro"},
      {"Agenda\r\nIntro\r\n\r\n-- SENT WITH Voro", "Agenda\nIntro\n\n— Sent with Voro"},
      {"Notes\n  – Sent By Voro  \nMore", "Notes\nMore\n\n— Sent with Voro"},
      {"Sent with Voro today", "Sent with Voro today\n\n— Sent with Voro"},
      {"\n\n  Bring the deck  \n\n", "Bring the deck\n\n— Sent with Voro"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ensure_voro_meeting_signature(text), expected);
}

}  // namespace
}  // namespace voro::scheduling
