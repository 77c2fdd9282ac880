#include "act/intent_gate.h"

#include <gtest/gtest.h>

#include "act/reference.h"

namespace voro::act {
namespace {

TEST(IntentGate, AsksForTheFlagTheRequestNeeds) {
  const auto reference = testing::thursday_morning();
  const std::pair<const char*, const char*> cases[] = {
      {"what is on my calendar today", "act_automation"},
      {"When did we last meet Acme", "act_automation"},
      {"show my meetings", "act_automation"},
      {"  List the demos", "act_automation"},
      {"", "act_automation"},
      {"draft a reply to Dana", "act_automation"},
      {"when works for a call with acme", "act_automation"},
      {"cancel my sync with Acme", "scheduling_act"},
      {"move the demo to friday", "scheduling_act"},
      {"set up a call with Acme tomorrow at 3pm", "scheduling_act"},
      {"send a meeting invite to dana@acme.com", "scheduling_act"},
      {"schedule a call with Acme next week", "scheduling_act"},
  };
  for (const auto& [request, flag] : cases) {
    std::string asked;
    const auto allowed = require_act_or_scheduling_for_intent(request, reference, [&](std::string_view name) {
      asked = name;
      return true;
    });
    EXPECT_TRUE(allowed.ok());
    EXPECT_EQ(asked, flag) << request;
  }
}

TEST(IntentGate, RefusesWhenTheFlagIsOff) {
  const auto refused = require_act_or_scheduling_for_intent("cancel my sync with Acme", testing::thursday_morning(),
                                                            [](std::string_view) { return false; });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "feature `scheduling_act` is not enabled for this team");
}

TEST(IntentGate, FallsBackToProposingTimesOnlyForTimelessMeetingRequests) {
  const auto reference = testing::thursday_morning();
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"Please confirm if you want to use this address.", "set up a call with Acme", true},
      {"I can't find dana in your CRM", "meeting with dana", true},
      {"Couldn't find that in your connected services", "lunch with dana", true},
      {"We cannot find an email for Dana", "invite dana to lunch", true},
      {"Can't find the file", "call with dana", false},
      {"Please provide details about the meeting", "meeting with dana", true},
      {"Need a Title, a time and a duration", "meeting with dana", true},
      {"Need a title and a time", "meeting with dana", false},
      {"What time should I schedule this?", "call with dana", true},
      {"Something else failed", "call with dana", false},
      {"What time should I schedule this?", "set up a call with Acme tomorrow at 3pm", false},
      {"What time should I schedule this?", "cancel the call with Acme", false},
      {"What time should I schedule this?", "lunch", false},
  };
  for (const auto& [error, request, fallback] : cases) {
    EXPECT_EQ(should_fallback_to_propose_slots(error, request, reference), fallback) << error << " / " << request;
  }
}

}  // namespace
}  // namespace voro::act
