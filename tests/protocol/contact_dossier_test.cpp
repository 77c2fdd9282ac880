#include "protocol/contact_dossier.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol::memory {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;


constexpr std::string_view kEmptyLiveState =
    R"({"goals":[],"pains":[],"stakeholders":[],"objections":[],"commitments":[],"rapport":[],"questions":[],)"
    R"("decisions":[],"preferences":[],"risks":[],"next_steps":[]})";
constexpr std::string_view kBrief =
    R"({"contact_id":"c","name":"Ann","deal_stage":"demo","deal_stage_label":"Demo","summary":"s"})";

std::string dossier(std::string_view live_state, std::string_view rest = "") {
  return R"({"brief":)" + std::string(kBrief) + R"(,"live_state":)" + std::string(live_state) + std::string(rest) +
         "}";
}

TEST(ContactDossierRecords, MinimalObjectsWriteExactly) {
  const std::string empty_brief =
      R"({"contact_id":"","name":"","deal_stage":"","deal_stage_label":"","summary":""})";
  const std::string response =
      R"({"brief":)" + empty_brief + R"(,"live_state":)" + std::string(kEmptyLiveState) + R"(,"journal":[]})";
  expect_minimal_outputs({
      minimal_output<ContactDossierBrief>(empty_brief),
      minimal_output<ContactDossierLiveItem>(R"({"id":"","text":""})"),
      minimal_output<ContactDossierLiveState>(kEmptyLiveState),
      minimal_output<ContactDossierJournalChip>(R"({"category":"","label":"","text":""})"),
      minimal_output<ContactDossierJournalEntry>(R"({"id":"","kind":"","at":"","chips":[],"insights":[]})"),
      minimal_output<ContactDossierResponse>(response),
  });
}

TEST(ContactDossierRecords, ResponseDefaultsAndNulls) {
  const OutcomeRow rows[] = {
      {dossier("{}"), dossier(kEmptyLiveState, R"(,"journal":[])")},
      {dossier(R"({"goals":null})"), "invalid type: null, expected a sequence"},
      {dossier("{}", R"(,"journal":null)"), "invalid type: null, expected a sequence"},
      {R"({"live_state":{}})", "missing field `brief`"},
  };
  testing::expect_outcomes<ContactDossierResponse>(rows);
  EXPECT_EQ(read_outcome<ContactDossierLiveState>("[]"), kEmptyLiveState);
}

TEST(ContactDossierRecords, LiveItems) {
  const OutcomeRow rows[] = {
      {R"({"id":"i","text":"t","fact_key":null,"source_type":null,"source_ref":null,"source_label":null,)"
       R"("source_at":null,"speaker":null,"confidence":null,"extra":{"a":[1]}})",
       R"({"id":"i","text":"t"})"},
      {R"({"id":"i","text":"t","source_label":"Call","confidence":1})",
       R"({"id":"i","text":"t","source_label":"Call","confidence":1.0})"},
      {R"({"id":"i","text":"t","confidence":1e39})", R"({"id":"i","text":"t","confidence":null})"},
      {R"({"id":"i","text":"t","confidence":1e309})", "number out of range"},
      {R"({"id":"i","text":5})", "invalid type: integer `5`, expected a string"},
  };
  testing::expect_outcomes<ContactDossierLiveItem>(rows);
}

TEST(ContactDossierRecords, JournalEntriesAndChips) {
  const OutcomeRow entries[] = {
      {R"({"id":"e","kind":"call","at":"t","duration_seconds":-5})",
       R"({"id":"e","kind":"call","at":"t","duration_seconds":-5,"chips":[],"insights":[]})"},
      {R"({"id":"e","kind":"call","at":"t","duration_seconds":90.5})",
       "invalid type: floating point `90.5`, expected i32"},
      {R"({"id":"e","kind":"call","at":"t","duration_seconds":60.0})",
       "invalid type: floating point `60.0`, expected i32"},
      {R"({"id":"e","kind":"call","at":"t","duration_seconds":3000000000})",
       "invalid value: integer `3000000000`, expected i32"},
      {R"(["e","email","t"])", R"({"id":"e","kind":"email","at":"t","chips":[],"insights":[]})"},
      {R"({"id":"e","kind":"note","at":"t","chips":[["risk","Budget","tight"]],"insights":[{"category":"c"}]})",
       "missing field `label`"},
  };
  for (const OutcomeRow& row : entries) {
    EXPECT_EQ(read_outcome<ContactDossierJournalEntry>(row.input), row.expected);
  }
  EXPECT_EQ(read_outcome<ContactDossierJournalChip>(R"(["risk","Budget","tight"])"),
            R"({"category":"risk","label":"Budget","text":"tight"})");
  EXPECT_EQ(read_outcome<ContactDossierJournalChip>(R"(["risk","Budget","tight","x"])"), "trailing characters");
}

}  // namespace
}  // namespace voro::protocol::memory
