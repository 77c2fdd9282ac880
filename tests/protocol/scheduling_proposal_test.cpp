#include "protocol/scheduling_proposal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;
using testing::value_outcome;

constexpr std::string_view kProposalRequired =
    R"("id":"p1","recipient_email":"dana@acme.test","recipient_name":"Dana","subject":"S","body":"B",)"
    R"("proposed_slots":[],"duration_minutes":30,"status":"sent","created_at":"2025-03-10T10:00:00Z")";

std::string proposal(std::string_view extra) {
  return "{" + std::string(kProposalRequired) + std::string(extra) + "}";
}

TEST(SchedulingRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<ProposedSlot>(R"({"start_iso":"","end_iso":"","label":""})"),
      minimal_output<SchedulingTeamMember>(R"({"user_id":"","name":"","email":"","required":false})"),
      minimal_output<SchedulingSuggestSlotsRequest>(R"({"style":"default"})"),
      minimal_output<SchedulingProposalCreateRequest>(
          R"({"recipient_email":"","recipient_name":"","subject":"","body":"","proposed_slots":[],)"
          R"("internal_team":[],"style":"default"})"),
      minimal_output<SchedulingProposalResponse>(
          R"({"id":"","recipient_email":"","recipient_name":"","subject":"","body":"","proposed_slots":[],)"
          R"("duration_minutes":0,"internal_team":[],"status":"","created_at":"","calendar_checked":false,)"
          R"("calendar_conflict":false,"alternative_slots":[]})"),
      minimal_output<SchedulingSelectSlotRequest>(R"({"slot_index":0})"),
  });
}

TEST(SchedulingRecords, SuggestSlotsResponseReadsItsTwoFields) {
  const auto with_slots = json::parse<SchedulingSuggestSlotsResponse>(
      R"({"slots":[{"start_iso":"a","end_iso":"b","label":"Tue 10:00 UTC","x":1}],"connected":true})");
  ASSERT_TRUE(with_slots.ok()) << with_slots.error().text();
  EXPECT_TRUE(with_slots->connected);
  ASSERT_EQ(with_slots->slots.size(), 1U);
  EXPECT_EQ(with_slots->slots[0].start_iso, "a");
  EXPECT_EQ(with_slots->slots[0].end_iso, "b");
  EXPECT_EQ(with_slots->slots[0].label, "Tue 10:00 UTC");

  const auto no_slots = json::parse<SchedulingSuggestSlotsResponse>(R"({"connected":false})");
  ASSERT_TRUE(no_slots.ok());
  EXPECT_FALSE(no_slots->connected);
  EXPECT_TRUE(no_slots->slots.empty());

  const OutcomeRow failures[] = {
      {R"({"connected":true,"slots":null})", "invalid type: null, expected a sequence"},
      {R"({"slots":[]})", "missing field `connected`"},
      {R"({"connected":true,"slots":[{"start_iso":"a","end_iso":"b"}]})", "missing field `label`"},
  };
  for (const OutcomeRow& row : failures) {
    const auto read = json::parse<SchedulingSuggestSlotsResponse>(row.input);
    ASSERT_FALSE(read.ok()) << row.input;
    EXPECT_EQ(read.error().reason, row.expected) << row.input;
  }
}

TEST(SchedulingRecords, ProposalResponseDefaultsOptionalsAndIntegerWidths) {
  const OutcomeRow rows[] = {
      // Without any optional or defaulted key: the thirteen other keys, in order, no null anywhere.
      {proposal(""), R"({"id":"p1","recipient_email":"dana@acme.test","recipient_name":"Dana","subject":"S",)"
                     R"("body":"B","proposed_slots":[],"duration_minutes":30,"internal_team":[],"status":"sent",)"
                     R"("created_at":"2025-03-10T10:00:00Z","calendar_checked":false,"calendar_conflict":false,)"
                     R"("alternative_slots":[]})"},
      // Null optionals read none and are left out.
      {proposal(R"(,"contact_id":null,"reply_snippet":null,"selected_slot_index":null)"),
       read_outcome<SchedulingProposalResponse>(proposal(""))},
      {proposal(R"(,"selected_slot_index":-1,"tz_offset_minutes":-300,"conflict_event_title":"Standup",)"
                R"("calendar_conflict":true,"alternative_slots":[["s","e","Wed 9:00"]],"future_key":{"a":[1]})"),
       R"({"id":"p1","recipient_email":"dana@acme.test","recipient_name":"Dana","subject":"S","body":"B",)"
       R"("proposed_slots":[],"duration_minutes":30,"tz_offset_minutes":-300,"internal_team":[],"status":"sent",)"
       R"("selected_slot_index":-1,"created_at":"2025-03-10T10:00:00Z","calendar_checked":false,)"
       R"("calendar_conflict":true,"conflict_event_title":"Standup",)"
       R"("alternative_slots":[{"start_iso":"s","end_iso":"e","label":"Wed 9:00"}]})"},
      {proposal(R"(,"selected_slot_index":2147483648)"), "invalid value: integer `2147483648`, expected i32"},
      {proposal(R"(,"selected_slot_index":1.0)"), "invalid type: floating point `1.0`, expected i32"},
      {proposal(R"(,"calendar_checked":null)"), "invalid type: null, expected a boolean"},
      {proposal(R"(,"internal_team":[{"user_id":"u","name":"n","email":"e","required":"true"}])"),
       R"(invalid type: string "true", expected a boolean)"},
      // Without both `status` and `created_at`, the first in declaration order is named.
      {R"({"id":"p1","recipient_email":"e","recipient_name":"n","subject":"s","body":"b","proposed_slots":[],)"
       R"("duration_minutes":30})",
       "missing field `status`"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(read_outcome<SchedulingProposalResponse>(row.input), row.expected) << row.input;
  }
}

TEST(SchedulingRecords, ProposalResponseArrayFormStopsAfterCreatedAt) {
  const std::string seventeen =
      R"(["p1",null,null,"e","n",null,"s","b",[],30,null,[],"sent",null,null,null,"2025-03-10"])";
  EXPECT_EQ(read_outcome<SchedulingProposalResponse>(seventeen),
            R"({"id":"p1","recipient_email":"e","recipient_name":"n","subject":"s","body":"b","proposed_slots":[],)"
            R"("duration_minutes":30,"internal_team":[],"status":"sent","created_at":"2025-03-10",)"
            R"("calendar_checked":false,"calendar_conflict":false,"alternative_slots":[]})");
  // The position named is that of `created_at`, the first required field without an element.
  EXPECT_EQ(read_outcome<SchedulingProposalResponse>(R"(["p1",null,null,"e","n",null,"s","b",[],30,null,[],"sent"])"),
            "invalid length 16, expected struct SchedulingProposalResponse with 21 elements");
}

TEST(SchedulingRecords, ProposalListsAreBareArrays) {
  using List = std::vector<SchedulingProposalResponse>;
  const auto empty = json::parse<List>("[]");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  const auto two = json::parse<List>("[" + proposal("") + "," + proposal(R"(,"reply_snippet":"Tue works")") + "]");
  ASSERT_TRUE(two.ok()) << two.error().text();
  ASSERT_EQ(two->size(), 2U);
  EXPECT_EQ((*two)[1].reply_snippet, "Tue works");

  EXPECT_EQ(json::parse<List>(R"({"proposals":[]})").error().kind, json::ReadErrorKind::InvalidType);
  // One broken element fails the whole list.
  EXPECT_EQ(json::parse<List>("[" + proposal("") + R"(,{"id":"p2"}])").error().kind,
            json::ReadErrorKind::MissingField);
}

TEST(SchedulingRecords, RequestsWriteInDeclarationOrder) {
  EXPECT_EQ(json::to_text(SchedulingSuggestSlotsRequest{-300, "ET", 30, SchedulingProposalStyle::kThisWeek}),
            R"({"tz_offset_minutes":-300,"tz_label":"ET","duration_minutes":30,"style":"this_week"})");

  SchedulingProposalCreateRequest create;
  create.recipient_email = "dana@acme.test";
  create.recipient_name = "Dana";
  create.subject = "Acme <> Voro: Demo";
  create.body = "Hi Dana";
  create.style = SchedulingProposalStyle::kOpen;
  EXPECT_EQ(json::to_text(create),
            R"({"recipient_email":"dana@acme.test","recipient_name":"Dana","subject":"Acme <> Voro: Demo",)"
            R"("body":"Hi Dana","proposed_slots":[],"internal_team":[],"style":"open"})");

  create.contact_id = "c1";
  create.company_id = "co1";
  create.company_name = "Acme";
  create.gmail_thread_id = "t1";
  create.gmail_message_id = "m1";
  create.proposed_slots = {{"s", "e", "Tue"}};
  create.duration_minutes = 30;
  create.tz_offset_minutes = 60;
  create.internal_team = {{"u1", "Sam", "sam@voro.test", true}};
  EXPECT_EQ(json::to_text(create),
            R"({"contact_id":"c1","company_id":"co1","recipient_email":"dana@acme.test","recipient_name":"Dana",)"
            R"("company_name":"Acme","gmail_thread_id":"t1","gmail_message_id":"m1","subject":"Acme <> Voro: Demo",)"
            R"("body":"Hi Dana","proposed_slots":[{"start_iso":"s","end_iso":"e","label":"Tue"}],)"
            R"("duration_minutes":30,"tz_offset_minutes":60,)"
            R"("internal_team":[{"user_id":"u1","name":"Sam","email":"sam@voro.test","required":true}],)"
            R"("style":"open"})");

  EXPECT_EQ(json::to_text(SchedulingSelectSlotRequest{std::numeric_limits<std::uint64_t>::max()}),
            R"({"slot_index":18446744073709551615})");
}

TEST(SchedulingRecords, SlotAndTeamArgumentsReadObjectsOrExactArrays) {
  const OutcomeRow slots[] = {
      {R"([{"start_iso":"s","end_iso":"e","label":"Tue","extra":true}])",
       R"([{"start_iso":"s","end_iso":"e","label":"Tue"}])"},
      {R"([["s","e","Tue"]])", R"([{"start_iso":"s","end_iso":"e","label":"Tue"}])"},
      {"[]", "[]"},
      {R"([["s","e"]])", "invalid length 2, expected struct ProposedSlot with 3 elements"},
      {R"([["s","e","Tue","x"]])", "invalid length 4, expected fewer elements in array"},
      {R"([{"start_iso":"s","end_iso":"e"}])", "missing field `label`"},
      {R"([{"start_iso":"s","end_iso":"e","label":null}])", "invalid type: null, expected a string"},
      {R"([{"start_iso":"s","end_iso":"e","label":"Tue"},"Wed"])",
       R"(invalid type: string "Wed", expected struct ProposedSlot)"},
      {R"({"start_iso":"s","end_iso":"e","label":"Tue"})", "invalid type: map, expected a sequence"},
  };
  for (const OutcomeRow& row : slots) {
    EXPECT_EQ(value_outcome<std::vector<ProposedSlot>>(row.input), row.expected) << row.input;
  }

  const OutcomeRow team[] = {
      {R"([{"user_id":"u","name":"Sam","email":"s@v.test","required":false}])",
       R"([{"user_id":"u","name":"Sam","email":"s@v.test","required":false}])"},
      {R"([["u","Sam","s@v.test",true]])", R"([{"user_id":"u","name":"Sam","email":"s@v.test","required":true}])"},
      {R"([["u","Sam","s@v.test"]])", "invalid length 3, expected struct SchedulingTeamMember with 4 elements"},
      {R"([["u","Sam","s@v.test",true,"x"]])", "invalid length 5, expected fewer elements in array"},
      {R"([{"user_id":"u","name":"Sam","email":"s@v.test","required":"true"}])",
       R"(invalid type: string "true", expected a boolean)"},
      {R"([{"user_id":"u","name":"Sam","email":"s@v.test"}])", "missing field `required`"},
      {R"([{"name":"Sam"}])", "missing field `user_id`"},
      {"[7]", "invalid type: integer `7`, expected struct SchedulingTeamMember"},
  };
  for (const OutcomeRow& row : team) {
    EXPECT_EQ(value_outcome<std::vector<SchedulingTeamMember>>(row.input), row.expected) << row.input;
  }
}

TEST(SchedulingRecords, StyleArgumentTakesExactTextsOrNothing) {
  using Style = std::optional<SchedulingProposalStyle>;
  const OutcomeRow rows[] = {
      {R"("default")", R"("default")"},
      {R"("today")", R"("today")"},
      {R"("tomorrow")", R"("tomorrow")"},
      {R"("this_week")", R"("this_week")"},
      {R"("open")", R"("open")"},
      {"null", "null"},
      {R"("This_Week")",
       "unknown variant `This_Week`, expected one of `default`, `today`, `tomorrow`, `this_week`, `open`"},
      {R"(" open")", "unknown variant ` open`, expected one of `default`, `today`, `tomorrow`, `this_week`, `open`"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
      {R"(["open"])", "invalid type: sequence, expected string or map"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(value_outcome<Style>(row.input), row.expected) << row.input;
}

}  // namespace
}  // namespace voro::protocol
