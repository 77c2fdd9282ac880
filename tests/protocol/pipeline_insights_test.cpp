#include "protocol/pipeline_insights.h"

#include <gtest/gtest.h>

#include "protocol/email_sync.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol::memory {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;


TEST(InsightRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<StalledDealInsight>(
          R"({"deal_id":"","name":"","company_name":"","days_stalled":0,"last_touch_at":""})"),
      minimal_output<ObjectionPulseInsight>(R"({"fact_key":"","label":"","count":0,"deal_ids":[]})"),
      minimal_output<StageVelocityInsight>(
          R"({"stage":"","median_days":0,"team_median_days":0,"deal_count":0})"),
      minimal_output<PipelineInsightsResponse>(
          R"({"stalled_deals":[],"objection_pulse":[],"stage_velocity":[],"computed_at":""})"),
      minimal_output<RevivalCandidatePreview>(
          R"({"contact_id":"","contact_name":"","revival_reason":"","days_since_touch":0})"),
      minimal_output<RevivalInsightsResponse>(R"({"candidates":[]})"),
      minimal_output<EmailSyncStatusResponse>(
          R"({"connected":false,"phase":"idle","threads_processed":0,"threads_total_estimate":0,)"
          R"("facts_written":0,"last_sync_at":""})"),
  });
}

TEST(InsightRecords, Pipeline) {
  const std::string stalled = R"({"deal_id":"d","name":"n","company_name":"c","last_touch_at":"t","days_stalled":)";
  const OutcomeRow rows[] = {
      {R"({"computed_at":"now"})",
       R"({"stalled_deals":[],"objection_pulse":[],"stage_velocity":[],"computed_at":"now"})"},
      {R"({"stalled_deals":[],"objection_pulse":[{"fact_key":"k","label":"l","count":2}]})",
       "missing field `computed_at`"},
      {R"({"stalled_deals":null,"computed_at":"now"})", "invalid type: null, expected a sequence"},
      {R"({"computed_at":"now","stalled_deals":[)" + stalled + "4294967295}]}",
       R"({"stalled_deals":[)" R"({"deal_id":"d","name":"n","company_name":"c","days_stalled":4294967295,)"
       R"("last_touch_at":"t"}],"objection_pulse":[],"stage_velocity":[],"computed_at":"now"})"},
      {R"({"computed_at":"now","stalled_deals":[)" + stalled + "12.0}]}",
       "invalid type: floating point `12.0`, expected u32"},
      {R"({"computed_at":"now","stalled_deals":[)" + stalled + "-1}]}", "invalid value: integer `-1`, expected u32"},
      {R"([[],[],[]])", "invalid length 3, expected struct PipelineInsightsResponse with 4 elements"},
  };
  testing::expect_outcomes<PipelineInsightsResponse>(rows);
}

TEST(InsightRecords, Revival) {
  const OutcomeRow rows[] = {
      {"{}", R"({"candidates":[]})"},
      {"[]", R"({"candidates":[]})"},
      {R"({"candidates":[{"contact_id":"c","contact_name":"Ann","revival_reason":"quiet","days_since_touch":40,)"
       R"("company_name":null}]})",
       R"({"candidates":[{"contact_id":"c","contact_name":"Ann","revival_reason":"quiet","days_since_touch":40}]})"},
      {R"({"candidates":[{"contact_id":"c","contact_name":"Ann","days_since_touch":40}]})",
       "missing field `revival_reason`"},
  };
  testing::expect_outcomes<RevivalInsightsResponse>(rows);
}

TEST(InsightRecords, EmailSyncStatus) {
  const OutcomeRow rows[] = {
      {R"({"connected":true,"phase":{"forward":null},"threads_processed":1,"threads_total_estimate":2,)"
       R"("facts_written":3,"last_sync_at":"t","last_error":null})",
       R"({"connected":true,"phase":"forward","threads_processed":1,"threads_total_estimate":2,"facts_written":3,)"
       R"("last_sync_at":"t"})"},
      {R"({"connected":true,"phase":"paused","threads_processed":1,"threads_total_estimate":2,"facts_written":3,)"
       R"("last_sync_at":"t"})",
       "unknown variant `paused`, expected one of `idle`, `backfilling`, `forward`, `error`"},
      {R"({"connected":true,"phase":"idle","threads_processed":1,"threads_total_estimate":2,"facts_written":3})",
       "missing field `last_sync_at`"},
      {R"([true,"error",1,2,3,"t"])",
       R"({"connected":true,"phase":"error","threads_processed":1,"threads_total_estimate":2,"facts_written":3,)"
       R"("last_sync_at":"t"})"},
      {R"([true,"error",1,2,3])", "invalid length 5, expected struct EmailSyncStatusResponse with 7 elements"},
  };
  testing::expect_outcomes<EmailSyncStatusResponse>(rows);
}

}  // namespace
}  // namespace voro::protocol::memory
