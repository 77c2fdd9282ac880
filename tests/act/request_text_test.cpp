#include "act/request_text.h"

#include <gtest/gtest.h>

#include "act/reference.h"

namespace voro::act {
namespace {

TEST(RequestText, StripsLeadingAtSigns) {
  const std::pair<const char*, const char*> cases[] = {
      {"ping  @@dana\nabout  it", "ping dana about it"},
      {"a @ b", "a  b"},
      {"mail x@y.com or dana@", "mail x@y.com or dana@"},
      {"\t@@\t", ""},
      {"", ""},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(normalize_mention_tokens(request), expected);
}

TEST(RequestText, WritesSpokenTimesAsClockTimes) {
  const std::pair<const char*, const char*> cases[] = {
      {"Four Thirty with Dana", "4:30 with dana"},
      {"Lunch with Dana", "Lunch with Dana"},
      {"four forty five p m", "4:45pm"},
      {"FOUR FORTY FIVE AM call", "4:45am call"},
      {"four forty five", "4:45"},
      {"four fifteen or two thirty or three thirty", "4:15 or 2:30 or 3:30"},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(normalize_spoken_meeting_times(request), expected);
}

TEST(RequestText, ExtractsWhatTheRequestIsAbout) {
  const std::pair<const char*, const char*> cases[] = {
      {"can you cancel my 3pm sync with Acme Corp tomorrow", "acme corp"},
      {"@dana.lee meeting", "dana lee"},
      {"schedule a demo tomorrow at 10am", ""},
      {"move my 1:1 with Priya", "priya"},
      {"Réunion with Zoë", "réunion zoë"},
      {"book a call with O'Neil right now", "o neil"},
      {"set up a call as soon as possible with acme", "acme"},
      {"🙂 call", ""},
      {"", ""},
      // How long the meeting lasts is no part of the name.
      {"Schedule a 30 minute call with Jane tomorrow at 3pm", "jane"},
      {"a 30-minute sync with Jane Doe", "jane doe"},
      {"book an hour with Acme", "acme"},
      {"forty five minutes with Jane", "jane"},
      {"a 45 min call with Min Park", "min park"},
  };
  for (const auto& [request, query] : cases) EXPECT_EQ(extract_calendar_query(request), query) << request;
}

TEST(RequestText, NamesTheProspect) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"invite jane.doe@acme.com to a call", "jane.doe@acme.com", "Jane Doe"},
      // With an address in the request, the name comes from the address given.
      {"invite x@y.com", "dana_lee@acme.com", "Dana Lee"},
      {"set up a call with priya shah", "p@acme.com", "Priya Shah"},
      {"set up a call", "sam.o@acme.com", "Sam O"},
      {"set up a call", "noat", "Noat"},
  };
  for (const auto& [request, address, name] : cases) EXPECT_EQ(prospect_display_name(request, address), name);
}

TEST(RequestText, ReadsTheNewStartOfAMove) {
  const auto reference = testing::thursday_morning();
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"move the Acme sync from monday to friday 3pm", "2026-03-06T15:00:00-05:00"},
      {"move friday 10am TO monday 9am", "2026-03-09T09:00:00-05:00"},
      // "later" names no new time: the 3pm is the meeting's old one.
      {"push the 3pm sync to later", std::nullopt},
      {"push the sync to later", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [request, start] : cases) {
    EXPECT_EQ(requested_update_start_iso(request, reference), start) << request;
  }
}

}  // namespace
}  // namespace voro::act
