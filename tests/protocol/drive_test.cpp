#include "protocol/drive.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"
#include "protocol/team_drive_policy.h"

namespace voro::protocol::drive {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;
using testing::value_outcome;

constexpr std::string_view kBareFile = R"({"id":"","drive_file_id":"","name":"","shared_with_team":false})";

TEST(DriveRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<DriveArtifact>(kBareFile),
      minimal_output<DriveRecentFilesResponse>(R"({"files":[]})"),
      minimal_output<DriveSyncStatusResponse>(
          R"({"connected":false,"phase":"","files_processed":0,"files_total_estimate":0})"),
      minimal_output<DriveArtifactsResponse>(R"({"artifacts":[]})"),
      minimal_output<DriveLinkRequest>(R"({"drive_file_row_id":"","subject_type":"","subject_id":""})"),
      minimal_output<DriveLinkResponse>(R"({"ok":false,"artifact":)" + std::string(kBareFile) + "}"),
      minimal_output<DriveFolderRule>(R"({"folder_prefix":"","subject_type":""})"),
      minimal_output<TeamDrivePolicy>(R"({"folder_rules":[]})"),
      minimal_output<TeamDrivePolicyResponse>(R"({"drive":{"folder_rules":[]}})"),
      minimal_output<UpdateTeamDrivePolicyRequest>(R"({"drive":{"folder_rules":[]}})"),
  });
}

TEST(DriveRecords, FilesAndSyncStatus) {
  const OutcomeRow files[] = {
      {R"({"files":[{"name":"n","id":"i","drive_file_id":"d","mime_type":null}]})",
       R"({"files":[{"id":"i","drive_file_id":"d","name":"n","shared_with_team":false}]})"},
      {R"({"files":[{"id":"i","drive_file_id":"d","name":"n","shared_with_team":null}]})",
       "invalid type: null, expected a boolean"},
      {R"({"files":[{"id":"i","name":"n"}]})", "missing field `drive_file_id`"},
      {"{}", "missing field `files`"},
      {"[]", "invalid length 0, expected struct DriveRecentFilesResponse with 1 element"},
  };
  for (const OutcomeRow& row : files) EXPECT_EQ(read_outcome<DriveRecentFilesResponse>(row.input), row.expected);

  const OutcomeRow statuses[] = {
      {R"({"connected":true,"phase":"paused","files_processed":3,"files_total_estimate":9})",
       R"({"connected":true,"phase":"paused","files_processed":3,"files_total_estimate":9})"},
      {R"({"connected":true,"phase":"idle","files_processed":3})", "missing field `files_total_estimate`"},
      {R"({"connected":true,"phase":"idle","files_processed":-1,"files_total_estimate":9})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"connected":true,"phase":"idle","files_processed":2.5,"files_total_estimate":9})",
       "invalid type: floating point `2.5`, expected u32"},
      {R"([true,"backfilling",1,2])",
       R"({"connected":true,"phase":"backfilling","files_processed":1,"files_total_estimate":2})"},
      {R"([true,"backfilling",1])", "invalid length 3, expected struct DriveSyncStatusResponse with 6 elements"},
  };
  for (const OutcomeRow& row : statuses) EXPECT_EQ(read_outcome<DriveSyncStatusResponse>(row.input), row.expected);

  EXPECT_EQ(read_outcome<DriveLinkResponse>(R"({"artifact":{"id":"i","drive_file_id":"d","name":"n"}})"),
            "missing field `ok`");
  EXPECT_EQ(read_outcome<DriveArtifactsResponse>(R"({"files":[]})"), "missing field `artifacts`");
  DriveLinkRequest link{"row", "deal", "d1", std::nullopt};
  EXPECT_EQ(json::to_text(link), R"({"drive_file_row_id":"row","subject_type":"deal","subject_id":"d1"})");
}

TEST(DriveRecords, PolicyResponse) {
  const OutcomeRow rows[] = {
      {R"({"drive":{}})", R"({"drive":{"folder_rules":[]}})"},
      {"{}", "missing field `drive`"},
      {R"({"drive":null})", "invalid type: null, expected struct TeamDrivePolicy"},
      {R"({"drive":{"folder_rules":[["/Clients/{company_name}","company"]],"playbook_folder_path":"/Playbook"}})",
       R"({"drive":{"folder_rules":[{"folder_prefix":"/Clients/{company_name}","subject_type":"company"}],)"
       R"("playbook_folder_path":"/Playbook"}})"},
      {R"({"drive":{"folder_rules":[["/Clients"]]}})",
       "invalid length 1, expected struct DriveFolderRule with 2 elements"},
      {R"({"drive":{"folder_rules":[{"folder_prefix":"/Clients"}]}})", "missing field `subject_type`"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<TeamDrivePolicyResponse>(row.input), row.expected);

  // The commands return the answer as a generic value.
  const auto read = json::parse<TeamDrivePolicyResponse>(
      R"({"drive":{"playbook_folder_path":"/P","folder_rules":[{"subject_type":"deal","folder_prefix":"/D"}]}})");
  ASSERT_TRUE(read);
  EXPECT_EQ(json::to_value(*read).dump(),
            R"({"drive":{"folder_rules":[{"folder_prefix":"/D","subject_type":"deal"}],"playbook_folder_path":"/P"}})");
}

// The `drive` argument of the policy patch, and the body it sends.
TEST(DriveRecords, PolicyArgument) {
  const OutcomeRow rows[] = {
      {R"({"drive":{}})", R"({"drive":{"folder_rules":[]}})"},
      {R"({"drive":{"folder_rules":[],"playbook_folder_path":null},"other":1})", R"({"drive":{"folder_rules":[]}})"},
      {R"([{"folder_rules":[["/C","contact"]]}])",
       R"({"drive":{"folder_rules":[{"folder_prefix":"/C","subject_type":"contact"}]}})"},
      {R"({"drive":[[],"/P"]})", R"({"drive":{"folder_rules":[],"playbook_folder_path":"/P"}})"},
      {R"({"folder_rules":[]})", "missing field `drive`"},
      {R"({"drive":{"playbook_folder_path":5}})", "invalid type: integer `5`, expected a string"},
      {R"({"drive":{"folder_rules":null}})", "invalid type: null, expected a sequence"},
      {R"({"drive":[[],null,1]})", "invalid length 3, expected fewer elements in array"},
      {R"({"drive":{"folder_rules":[["/C"]]}})", "invalid length 1, expected struct DriveFolderRule with 2 elements"},
      {R"({"drive":{"folder_rules":[["/C","deal","x"]]}})", "invalid length 3, expected fewer elements in array"},
      {R"({"drive":{"folder_rules":[{"folder_prefix":"/C","subject_type":null}]}})",
       "invalid type: null, expected a string"},
      {R"("drive")", R"(invalid type: string "drive", expected struct UpdateTeamDrivePolicyRequest)"},
      {"[]", "invalid length 0, expected struct UpdateTeamDrivePolicyRequest with 1 element"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(value_outcome<UpdateTeamDrivePolicyRequest>(row.input), row.expected) << row.input;
  }
}

}  // namespace
}  // namespace voro::protocol::drive
