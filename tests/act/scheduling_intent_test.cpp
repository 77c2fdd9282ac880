#include "act/scheduling_intent.h"

#include <gtest/gtest.h>

#include "act/reference.h"

namespace voro::act {
namespace {

TEST(SchedulingIntent, FindsScheduleVerbs) {
  const std::pair<const char*, bool> cases[] = {
      {"sch a call", true},          {"sched: demo w/ dana", true},     {"school run", false},
      {"notebook", true},            {"line up a demo", true},          {"find time with dana", true},
      {"set a meeting with dana", true}, {"set up", true},              {"set a meeting", false},
      {"set the alarm on friday", false}, {"resched", false},           {"", false},
  };
  for (const auto& [text, verb] : cases) EXPECT_EQ(has_schedule_verb(text), verb) << text;
}

TEST(SchedulingIntent, FindsInviteRequests) {
  const std::pair<const char*, bool> cases[] = {
      {"send an invite to dana", true},
      {"invite dana to the demo", true},
      {"send a call with dana", true},
      {"send the deck to dana", false},
      {"send a meeting invite", false},
  };
  for (const auto& [text, send] : cases) EXPECT_EQ(has_outbound_meeting_send(text), send) << text;
}

struct Kind {
  const char* request;
  bool direct;
  bool outbound;
  bool coordinate;
};

TEST(SchedulingIntent, SortsRequestsByKind) {
  const auto reference = testing::thursday_morning();
  const Kind cases[] = {
      {"send a meeting invite to the client for friday 3pm", true, false, false},
      {"send a meeting invite to dana@acme.com", false, true, false},
      {"Set up a call with Acme tomorrow at 3pm", true, false, false},
      {"invite dana to a call on friday at 3pm", true, false, false},
      {"meeting with dana at 4", true, false, false},
      {"book a call with dana now", true, false, false},
      {"schedule a call with Acme next week", false, false, true},
      {"next tuesday, schedule a sync with Dana", false, false, true},
      {"book time with Priya", false, false, true},
      {"schedule it", false, false, false},
      {"send a meeting invite to x", false, false, false},
      // Delete and update verbs win over everything else.
      {"cancel the call with Acme", false, false, false},
      {"reschedule the demo with Acme to friday 3pm", false, false, false},
      {"send an invite to dana to move the sync", false, false, false},
      {"", false, false, false},
  };
  for (const auto& [request, direct, outbound, coordinate] : cases) {
    EXPECT_EQ(should_direct_book(request, reference), direct) << request;
    EXPECT_EQ(should_outbound_create(request, reference), outbound) << request;
    EXPECT_EQ(is_coordinate_intent(request, reference), coordinate) << request;
    EXPECT_EQ(should_prefer_calendar_create(request, reference), direct || outbound) << request;
  }
}

}  // namespace
}  // namespace voro::act
