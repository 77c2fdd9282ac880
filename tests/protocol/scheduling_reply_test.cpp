#include "protocol/scheduling_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/json/record.h"

namespace voro::protocol {
namespace {

constexpr std::string_view kRequired =
    R"("proposal_id":"p1","recipient_name":"Dana","reply_snippet":"Tuesday works","ambiguous":false,)"
    R"("duration_minutes":30,"recipient_email":"dana@acme.test","proposed_slots":[["s","e","Tue 10:00"]])";

std::string notification(std::string_view extra) { return "{" + std::string(kRequired) + std::string(extra) + "}"; }

std::string failure(const std::string& body) {
  const auto read = json::parse<SchedulingCheckRepliesResponse>(body);
  return read ? "read" : read.error().reason;
}

TEST(SchedulingReplyRecords, ResponseWithOnlyConnectedHasNoNotifications) {
  const auto read = json::parse<SchedulingCheckRepliesResponse>(R"({"connected":false})");
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->connected);
  EXPECT_TRUE(read->notifications.empty());

  const auto array_form = json::parse<SchedulingCheckRepliesResponse>("[true]");
  ASSERT_TRUE(array_form.ok());
  EXPECT_TRUE(array_form->connected);
}

TEST(SchedulingReplyRecords, NotificationReadsEveryField) {
  const auto read = json::parse<SchedulingCheckRepliesResponse>(
      R"({"connected":true,"notifications":[)" +
      notification(R"(,"company_name":"Acme","slot_index":7,"selected_start_iso":"2025-03-11T10:00:00Z",)"
                   R"("internal_team":[{"user_id":"u","name":"Sam","email":"sam@voro.test","required":true}],)"
                   R"("subject":"Acme <> Voro: Demo","calendar_checked":true,"calendar_conflict":true,)"
                   R"("conflict_event_title":"Standup","alternative_slots":[["s2","e2","Wed 9:00"]],"more":[1])") +
      "," + notification("") + "]}");
  ASSERT_TRUE(read.ok()) << read.error().text();
  ASSERT_EQ(read->notifications.size(), 2U);

  const SchedulingReplyNotification& full = read->notifications[0];
  EXPECT_EQ(full.proposal_id, "p1");
  EXPECT_EQ(full.recipient_name, "Dana");
  EXPECT_EQ(full.company_name, "Acme");
  EXPECT_EQ(full.reply_snippet, "Tuesday works");
  EXPECT_EQ(full.slot_index, 7U);  // past the end of the one offered slot: not checked here
  EXPECT_FALSE(full.ambiguous);
  EXPECT_EQ(full.selected_start_iso, "2025-03-11T10:00:00Z");
  EXPECT_EQ(full.duration_minutes, 30);
  EXPECT_EQ(full.recipient_email, "dana@acme.test");
  ASSERT_EQ(full.proposed_slots.size(), 1U);
  EXPECT_EQ(full.proposed_slots[0].label, "Tue 10:00");
  ASSERT_EQ(full.internal_team.size(), 1U);
  EXPECT_TRUE(full.internal_team[0].required);
  EXPECT_EQ(full.subject, "Acme <> Voro: Demo");
  EXPECT_TRUE(full.calendar_checked);
  EXPECT_TRUE(full.calendar_conflict);
  EXPECT_EQ(full.conflict_event_title, "Standup");
  ASSERT_EQ(full.alternative_slots.size(), 1U);
  EXPECT_EQ(full.alternative_slots[0].start_iso, "s2");

  // The same proposal twice stays twice; absent optional and defaulted keys read none, false and empty.
  const SchedulingReplyNotification& bare = read->notifications[1];
  EXPECT_EQ(bare.proposal_id, "p1");
  EXPECT_FALSE(bare.company_name || bare.slot_index || bare.selected_start_iso || bare.subject ||
               bare.conflict_event_title);
  EXPECT_TRUE(bare.internal_team.empty());
  EXPECT_TRUE(bare.alternative_slots.empty());
  EXPECT_FALSE(bare.calendar_checked || bare.calendar_conflict);
}

TEST(SchedulingReplyRecords, BrokenNotificationsFailTheWholeResponse) {
  const std::pair<std::string, std::string_view> rows[] = {
      {R"({"notifications":[]})", "missing field `connected`"},
      {R"({"connected":true,"notifications":null})", "invalid type: null, expected a sequence"},
      {R"({"connected":true,"notifications":[)" + notification("") + R"(,{"proposal_id":"p2"}]})",
       "missing field `recipient_name`"},
      {R"({"connected":true,"notifications":[{"proposal_id":"p1","recipient_name":"D","reply_snippet":"r",)"
       R"("duration_minutes":30,"recipient_email":"e","proposed_slots":[]}]})",
       "missing field `ambiguous`"},
      {R"({"connected":true,"notifications":[["p1","D",null,"r",null,0,null,30,"e",[]]]})",
       "invalid type: integer `0`, expected a boolean"},
      {R"({"connected":true,"notifications":[["p1","D",null,"r",null,"false",null,30,"e",[]]]})",
       R"(invalid type: string "false", expected a boolean)"},
      {R"({"connected":true,"notifications":[)" + notification(R"(,"slot_index":-1)") + "]}",
       "invalid value: integer `-1`, expected u64"},
      {R"({"connected":true,"notifications":[)" + notification(R"(,"slot_index":1.5)") + "]}",
       "invalid type: floating point `1.5`, expected u64"},
  };
  for (const auto& [body, reason] : rows) EXPECT_EQ(failure(body), reason) << body;
}

TEST(SchedulingReplyRecords, NotificationArrayFormNeedsTenElements) {
  const std::string ten = R"(["p1","Dana",null,"r",0,true,null,30,"e",[]])";
  const auto read = json::parse<SchedulingCheckRepliesResponse>(R"({"connected":true,"notifications":[)" + ten + "]}");
  ASSERT_TRUE(read.ok()) << read.error().text();
  const SchedulingReplyNotification& n = read->notifications.at(0);
  EXPECT_EQ(n.slot_index, 0U);
  EXPECT_TRUE(n.ambiguous);
  EXPECT_EQ(n.recipient_email, "e");
  EXPECT_FALSE(n.subject || n.conflict_event_title);
  EXPECT_TRUE(n.internal_team.empty() && n.alternative_slots.empty());

  EXPECT_EQ(failure(R"({"connected":true,"notifications":[["p1","Dana",null,"r",0,true,null,30,"e"]]})"),
            "invalid length 9, expected struct SchedulingReplyNotification with 16 elements");
}

}  // namespace
}  // namespace voro::protocol
