#include "protocol/memory_profile.h"

#include <gtest/gtest.h>

#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol::memory {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;

TEST(MemoryProfileRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<ContactProfileFact>(
          R"({"fact_key":"","value":"","source_label":"","source_at":"","confidence":0.0})"),
      minimal_output<ContactProfileDeal>(R"({"id":"","name":"","stage":""})"),
      minimal_output<CompanyProfileContact>(R"({"id":"","name":"","title":null,"stage":""})"),
      minimal_output<ContactProfileSnapshot>(
          R"({"version":0,"contact_id":"","headline":"","facts":[],"open_tasks":[],"active_deals":[],)"
          R"("last_touch_at":"","updated_at":""})"),
      minimal_output<CompanyProfileSnapshot>(
          R"({"version":0,"company_id":"","company_name":"","headline":"","facts":[],"contacts":[],)"
          R"("open_tasks":[],"active_deals":[],"last_touch_at":"","updated_at":""})"),
      minimal_output<DealProfileResponse>(
          R"({"profile":{"id":"","name":"","stage":"","narrative":"","risks":[],"next_steps":[]}})"),
      minimal_output<wiki_draft::WikiBriefingDeal>(
          R"({"id":"","name":"","stage":"","narrative":"","risks":[],"next_steps":[]})"),
  });
}

TEST(MemoryProfileRecords, ContactSnapshot) {
  const OutcomeRow rows[] = {
      {R"({"version":4294967295,"contact_id":"c","headline":"h","last_touch_at":"t1","updated_at":"t2"})",
       R"({"version":4294967295,"contact_id":"c","headline":"h","facts":[],"open_tasks":[],"active_deals":[],)"
       R"("last_touch_at":"t1","updated_at":"t2"})"},
      {R"({"version":4294967296,"contact_id":"c","headline":"h","last_touch_at":"t1","updated_at":"t2"})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"version":-1,"contact_id":"c","headline":"h","last_touch_at":"t1","updated_at":"t2"})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"version":2.0,"contact_id":"c","headline":"h","last_touch_at":"t1","updated_at":"t2"})",
       "invalid type: floating point `2.0`, expected u32"},
      {R"({"version":"1","contact_id":"c","headline":"h","last_touch_at":"t1","updated_at":"t2"})",
       R"(invalid type: string "1", expected u32)"},
      {R"({"version":1,"contact_id":"c","last_touch_at":"t1"})", "missing field `headline`"},
      {R"({"version":1,"contact_id":"c","headline":"h","facts":null,"last_touch_at":"t1","updated_at":"t2"})",
       "invalid type: null, expected a sequence"},
      {R"({"version":1,"contact_id":"c","headline":"h","open_tasks":null,"last_touch_at":"t1","updated_at":"t2"})",
       "invalid type: null, expected a sequence"},
      {R"({"version":1,"contact_id":"c","headline":"h","last_touch_at":"t1","updated_at":"t2",)"
       R"("active_deals":[{"id":"d","name":"n"}]})",
       "missing field `stage`"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<ContactProfileSnapshot>(row.input), row.expected);
}

TEST(MemoryProfileRecords, CompanyContactsAndFacts) {
  EXPECT_EQ(read_outcome<CompanyProfileSnapshot>(
                R"({"version":1,"company_id":"co","company_name":"Acme","headline":"h","last_touch_at":"a",)"
                R"("updated_at":"b","facts":[],"open_tasks":["call"],)"
                R"("contacts":[{"id":"p","name":"Ann","stage":"s"}]})"),
            R"({"version":1,"company_id":"co","company_name":"Acme","headline":"h","facts":[],)"
            R"("contacts":[{"id":"p","name":"Ann","title":null,"stage":"s"}],"open_tasks":["call"],)"
            R"("active_deals":[],"last_touch_at":"a","updated_at":"b"})");
  const OutcomeRow contacts[] = {
      {R"({"id":"p","name":"Ann","title":null,"stage":"s"})", R"({"id":"p","name":"Ann","title":null,"stage":"s"})"},
      {R"(["p","Ann",null,"s"])", R"({"id":"p","name":"Ann","title":null,"stage":"s"})"},
      {R"(["p","Ann","s"])", "invalid length 3, expected struct CompanyProfileContact with 4 elements"},
  };
  for (const OutcomeRow& row : contacts) EXPECT_EQ(read_outcome<CompanyProfileContact>(row.input), row.expected);

  const OutcomeRow facts[] = {
      {R"({"fact_key":"k","value":"v","source_label":"l","source_at":"t","confidence":1,"polarity":null,)"
       R"("event_date":null})",
       R"({"fact_key":"k","value":"v","source_label":"l","source_at":"t","confidence":1.0})"},
      {R"({"fact_key":"k","value":"v","source_label":"l","source_at":"t","confidence":0.5,"polarity":"negative"})",
       R"({"fact_key":"k","value":"v","polarity":"negative","source_label":"l","source_at":"t","confidence":0.5})"},
      {R"({"fact_key":"k","value":"v","source_label":"l","source_at":"t","confidence":0.5,)"
       R"("polarity":{"negative":null}})",
       R"({"fact_key":"k","value":"v","polarity":"negative","source_label":"l","source_at":"t","confidence":0.5})"},
      {R"({"fact_key":"k","value":"v","source_label":"l","source_at":"t","confidence":0.5,"polarity":"Negative"})",
       "unknown variant `Negative`, expected one of `positive`, `neutral`, `negative`"},
      {R"({"fact_key":"k","value":"v","source_label":"l","source_at":"t"})", "missing field `confidence`"},
      {R"({"fact_key":"k","value":"v","source_label":"l","source_at":"t","confidence":1e400})",
       "number out of range"},
      {R"(["k","v","positive","l","t",2])",
       R"({"fact_key":"k","value":"v","polarity":"positive","source_label":"l","source_at":"t","confidence":2.0})"},
      {R"(["k","v","positive","l","t"])", "invalid length 5, expected struct ContactProfileFact with 7 elements"},
  };
  for (const OutcomeRow& row : facts) EXPECT_EQ(read_outcome<ContactProfileFact>(row.input), row.expected);
}

TEST(MemoryProfileRecords, DealProfileGivesItsBriefing) {
  const auto read = json::parse<DealProfileResponse>(R"({"profile":{"stage":"demo","id":"d","name":"Big"}})");
  ASSERT_TRUE(read);
  EXPECT_EQ(json::to_text(read->profile),
            R"({"id":"d","name":"Big","stage":"demo","narrative":"","risks":[],"next_steps":[]})");
  EXPECT_EQ(read_outcome<DealProfileResponse>("{}"), "missing field `profile`");
  EXPECT_EQ(read_outcome<DealProfileResponse>(R"({"profile":null})"),
            "invalid type: null, expected struct WikiBriefingDeal");
  EXPECT_EQ(read_outcome<DealProfileResponse>("[]"),
            "invalid length 0, expected struct DealProfileResponse with 1 element");
}

}  // namespace
}  // namespace voro::protocol::memory
