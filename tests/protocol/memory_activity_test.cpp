#include "protocol/memory_activity.h"

#include <gtest/gtest.h>

#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol::memory {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;

TEST(MemoryActivityRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<ActivityActor>(R"({"name":"","kind":""})"),
      minimal_output<Fact>(R"({"id":"","at":"","fact_key":"","value":"","source_label":""})"),
      minimal_output<EmailThread>(R"({"id":"","at":"","subject":"","snippet":""})"),
      minimal_output<EmailMessage>(R"({"id":"","at":"","direction":"","subject":"","source_ref":""})"),
      minimal_output<CalendarEvent>(R"({"id":"","at":"","title":"","status":"","source_ref":""})"),
      minimal_output<Call>(R"({"id":"","at":"","title":null,"summary":null,"outcome":null})"),
      minimal_output<Task>(R"({"id":"","at":"","action_type":"","note":null,"completed":false})"),
      minimal_output<Note>(R"({"id":"","at":"","category":"","note":"","call_id":""})"),
      minimal_output<Mutation>(R"({"id":"","at":"","kind":"","summary":""})"),
      minimal_output<Handoff>(
          R"({"id":"","at":"","handoff_type":"","status":"","from_user_id":"","to_user_id":""})"),
      minimal_output<Checkpoint>(R"({"id":"","at":"","checkpoint_type":"","ref_type":null})"),
      minimal_output<ActivityEntry>(R"({"type":"fact","id":"","at":"","fact_key":"","value":"","source_label":""})"),
      minimal_output<ActivityResponse>(R"({"subject_type":"","subject_id":"","entries":[]})"),
  });
}

TEST(MemoryActivityRecords, EntriesByTag) {
  const OutcomeRow rows[] = {
      // The tag may stand anywhere; writing puts it first and drops keys the variant does not declare.
      {R"({"id":"e","at":"t","subject":"s","snippet":"p","completed":true,"type":"email_thread"})",
       R"({"type":"email_thread","id":"e","at":"t","subject":"s","snippet":"p"})"},
      {R"({"type":"call","id":"c","at":"t"})",
       R"({"type":"call","id":"c","at":"t","title":null,"summary":null,"outcome":null})"},
      {R"({"type":"note","id":"n","at":"t","category":"c","note":"x","call_id":"k","actor":{"name":"a"}})",
       R"({"type":"note","id":"n","at":"t","category":"c","note":"x","call_id":"k"})"},
      {R"({"type":"task","id":"k","at":"t","action_type":"email","completed":true})",
       R"({"type":"task","id":"k","at":"t","action_type":"email","note":null,"completed":true})"},
      {R"({"type":"fact","id":"f","at":"t","fact_key":"k","value":"v","source_label":"l","actor":null})",
       R"({"type":"fact","id":"f","at":"t","fact_key":"k","value":"v","source_label":"l"})"},
      {R"({"type":"mutation","id":"m","at":"t","kind":"k","summary":"s","actor":{"kind":"user","name":"Ann"}})",
       R"({"type":"mutation","id":"m","at":"t","kind":"k","summary":"s","actor":{"name":"Ann","kind":"user"}})"},
      {R"(["call","c","t",null,"s",null])",
       R"({"type":"call","id":"c","at":"t","title":null,"summary":"s","outcome":null})"},
      {R"(["mutation","m","t","k","s"])", R"({"type":"mutation","id":"m","at":"t","kind":"k","summary":"s"})"},
      {R"(["call","c","t"])", "invalid length 2, expected struct variant ActivityEntry::Call with 5 elements"},
      {"[]", "missing field `type`"},
      {R"({"type":"meeting","id":"x","at":"t"})",
       "unknown variant `meeting`, expected one of `fact`, `email_thread`, `email_message`, `calendar_event`, "
       "`call`, `task`, `note`, `mutation`, `handoff`, `checkpoint`"},
      {R"({"type":"Call","id":"x","at":"t"})",
       "unknown variant `Call`, expected one of `fact`, `email_thread`, `email_message`, `calendar_event`, "
       "`call`, `task`, `note`, `mutation`, `handoff`, `checkpoint`"},
      {R"({"id":"x","at":"t"})", "missing field `type`"},
      {R"({"type":"call","id":"x","type":"call","at":"t"})", "duplicate field `type`"},
      {R"({"type":1,"id":"x"})", "invalid type: integer `1`, expected variant identifier"},
      {R"("call")", R"(invalid type: string "call", expected internally tagged enum ActivityEntry)"},
      {R"({"type":"task","id":"k","at":"t","action_type":"email"})", "missing field `completed`"},
      {R"({"type":"task","id":"k","at":"t","action_type":"email","completed":null})",
       "invalid type: null, expected a boolean"},
      {R"({"type":"note","id":"n","at":"t","category":"c","call_id":"k"})", "missing field `note`"},
      {R"({"type":"fact","id":"f","at":"t","fact_key":"k","value":"v","source_label":"l","actor":"Ann"})",
       R"(invalid type: string "Ann", expected struct ActivityActor)"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<ActivityEntry>(row.input), row.expected) << row.input;
}

TEST(MemoryActivityRecords, ResponseFailsAsAWhole) {
  const OutcomeRow rows[] = {
      {R"({"subject_type":"contact","subject_id":"c"})", R"({"subject_type":"contact","subject_id":"c","entries":[]})"},
      {R"({"subject_type":"contact","subject_id":"c","entries":null})", "invalid type: null, expected a sequence"},
      {R"({"subject_type":"contact","subject_id":"c","entries":[{"type":"checkpoint","id":"p","at":"t",)"
       R"("checkpoint_type":"handoff"},{"type":"meeting"}]})",
       "unknown variant `meeting`, expected one of `fact`, `email_thread`, `email_message`, `calendar_event`, "
       "`call`, `task`, `note`, `mutation`, `handoff`, `checkpoint`"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<ActivityResponse>(row.input), row.expected) << row.input;
}

}  // namespace
}  // namespace voro::protocol::memory
