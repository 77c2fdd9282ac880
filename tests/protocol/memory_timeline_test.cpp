#include "protocol/memory_timeline.h"

#include <gtest/gtest.h>

#include "protocol/minimal_output.h"
#include "protocol/profile_changes.h"
#include "protocol/read_outcome.h"

namespace voro::protocol::memory {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;

TEST(MemoryTimelineRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<MemorySource>(R"({"type":"","ref_id":"","at":"","label":""})"),
      minimal_output<MemoryFact>(
          R"({"version":0,"fact_key":"","value":"","source":{"type":"","ref_id":"","at":"","label":""}})"),
      minimal_output<MemoryTimelineThread>(
          R"({"id":"","gmail_thread_id":"","subject":"","participant_emails":[],"last_message_at":"",)"
          R"("snippet":""})"),
      minimal_output<MemoryTimelineResponse>(R"({"facts":[],"threads":[]})"),
      minimal_output<ProfileFactChange>(R"({"fact_key":"","new_value":"","change":""})"),
      minimal_output<ProfileMutationSummary>(R"({"id":"","kind":"","summary":"","at":""})"),
      minimal_output<ProfileChangesResponse>(
          R"({"checkpoint_id":"","checkpoint_at":"","facts_added":[],"facts_changed":[],"facts_removed":[],)"
          R"("mutations":[],"calls_count":0,"handoffs_count":0})"),
  });
}

TEST(MemoryTimelineRecords, Timeline) {
  const OutcomeRow rows[] = {
      {"[]", R"({"facts":[],"threads":[]})"},
      {R"({"facts":[{"version":2,"fact_key":"k","value":"v","polarity":null,"status":"open",)"
       R"("source":{"label":"Call","at":"t","ref_id":"r","type":"call","segment_ids":[]}}]})",
       R"({"facts":[{"version":2,"fact_key":"k","value":"v","source":{"type":"call","ref_id":"r","at":"t",)"
       R"("label":"Call","segment_ids":[]},"status":"open"}],"threads":[]})"},
      {R"({"facts":[{"version":2,"fact_key":"k","value":"v","source":{"type":"call","ref_id":"r","at":"t"}}]})",
       "missing field `label`"},
      {R"({"facts":[{"version":2,"fact_key":"k","value":"v"}]})", "missing field `source`"},
      {R"({"facts":[{"version":2,"factKey":"k","value":"v"}]})", "missing field `fact_key`"},
      {R"({"facts":[{"version":2,"fact_key":"k","value":"v","polarity":"mixed","source":{}}]})",
       "unknown variant `mixed`, expected one of `positive`, `neutral`, `negative`"},
      {R"({"threads":[{"id":"t","gmail_thread_id":"g","subject":"s","last_message_at":"a","snippet":"p"}]})",
       R"({"facts":[],"threads":[{"id":"t","gmail_thread_id":"g","subject":"s","participant_emails":[],)"
       R"("last_message_at":"a","snippet":"p"}]})"},
      {R"({"threads":[{"id":"t","gmail_thread_id":"g","subject":"s","last_message_at":"a","snippet":"p",)"
       R"("participant_emails":null}]})",
       "invalid type: null, expected a sequence"},
      {R"({"threads":[{"id":"t","gmail_thread_id":"g","subject":"s","last_message_at":"a"}]})",
       "missing field `snippet`"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<MemoryTimelineResponse>(row.input), row.expected);
}

TEST(MemoryTimelineRecords, ProfileChanges) {
  const OutcomeRow rows[] = {
      {R"({"handoffs_count":1,"calls_count":4294967295,"checkpoint_at":"t","checkpoint_id":"c",)"
       R"("facts_changed":[{"fact_key":"k","new_value":"n","change":""}]})",
       R"({"checkpoint_id":"c","checkpoint_at":"t","facts_added":[],"facts_changed":[{"fact_key":"k",)"
       R"("new_value":"n","change":""}],"facts_removed":[],"mutations":[],"calls_count":4294967295,)"
       R"("handoffs_count":1})"},
      {R"({"checkpoint_id":"c","checkpoint_at":"t"})", "missing field `calls_count`"},
      {R"({"checkpoint_id":"c","checkpoint_at":"t","calls_count":-1,"handoffs_count":0})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"checkpoint_id":"c","checkpoint_at":"t","calls_count":2.5,"handoffs_count":0})",
       "invalid type: floating point `2.5`, expected u32"},
      {R"({"checkpoint_id":"c","checkpoint_at":"t","calls_count":0,"handoffs_count":0,)"
       R"("facts_removed":[{"fact_key":"k","value":"v","source_label":"l","source_at":"a","confidence":0.5}]})",
       R"({"checkpoint_id":"c","checkpoint_at":"t","facts_added":[],"facts_changed":[],"facts_removed":[)"
       R"({"fact_key":"k","value":"v","source_label":"l","source_at":"a","confidence":0.5}],"mutations":[],)"
       R"("calls_count":0,"handoffs_count":0})"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<ProfileChangesResponse>(row.input), row.expected);
}

}  // namespace
}  // namespace voro::protocol::memory
