#include "act/intent_keywords.h"

#include <gtest/gtest.h>

namespace voro::act {
namespace {

TEST(IntentKeywords, MatchInsideWordsAndOnlyAsGiven) {
  EXPECT_TRUE(has_calendar_noun("recall the invoice"));
  EXPECT_TRUE(has_calendar_noun("resync"));
  EXPECT_TRUE(has_delete_verb("call off lunch"));
  EXPECT_TRUE(has_update_verb("shift it"));
  EXPECT_FALSE(has_update_verb("POSTPONE"));  // the caller lower-cases
  EXPECT_FALSE(has_calendar_noun(""));
}

TEST(IntentKeywords, TellDeleteFromUpdate) {
  const std::tuple<const char*, bool, bool> cases[] = {
      {"Cancel and reschedule the demo", true, false},
      {"Move my sync with Acme", false, true},
      {"PUSH the call to friday", false, true},
      {"delete the file", false, false},
      {"reschedule", false, false},
      {"", false, false},
  };
  for (const auto& [request, is_delete, is_update] : cases) {
    EXPECT_EQ(is_calendar_delete_intent(request), is_delete) << request;
    EXPECT_EQ(is_calendar_update_intent(request), is_update) << request;
  }
}

TEST(IntentKeywords, BareComposeIsTheWholeRequest) {
  const std::pair<const char*, bool> cases[] = {
      {"  EMAIL \n", true}, {"Compose Email", true}, {"new email", true}, {"email dana", false},
      {"email.", false},    {"", false},             {" \t ", false},    {"e-mail", false},
  };
  for (const auto& [request, bare] : cases) EXPECT_EQ(is_bare_compose_intent(request), bare) << request;
}

TEST(IntentKeywords, RecognisesAMissingEvent) {
  const std::pair<const char*, bool> cases[] = {
      {"Which event did you mean?", true},
      {"I couldn't find that on your calendar.", true},
      {"I COULDN\u2019T FIND THAT ON YOUR CALENDAR", true},
      {"Calendar is not connected", false},
  };
  for (const auto& [text, missing] : cases) EXPECT_EQ(mentions_missing_event(text), missing) << text;
}

}  // namespace
}  // namespace voro::act
