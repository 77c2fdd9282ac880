#pragma once
// A team's Drive policy: which Drive folders file to which kind of CRM record, and where the team's playbook
// lives. Read and changed through /v1/team/drive-policy (GET, and PATCH with UpdateTeamDrivePolicyRequest);
// both answer TeamDrivePolicyResponse, which the team commands return as a generic value (keys in byte order).
// The web interface sends the whole request as the command's `drive` argument, so the key `drive` is nested twice.

#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::protocol::drive {

struct DriveFolderRule {
  // Neither is checked here: the prefix may hold placeholders such as "{company_name}", and the web interface
  // offers the subject types "company", "contact" and "deal".
  std::string folder_prefix;
  std::string subject_type;
};
const json::RecordDesc& describe(json::Tag<DriveFolderRule>);

struct TeamDrivePolicy {
  std::vector<DriveFolderRule> folder_rules;
  std::optional<std::string> playbook_folder_path;  // a path cleared to null leaves the key out of the body
};
const json::RecordDesc& describe(json::Tag<TeamDrivePolicy>);

struct TeamDrivePolicyResponse {
  TeamDrivePolicy drive;
};
const json::RecordDesc& describe(json::Tag<TeamDrivePolicyResponse>);

struct UpdateTeamDrivePolicyRequest {
  TeamDrivePolicy drive;
};
const json::RecordDesc& describe(json::Tag<UpdateTeamDrivePolicyRequest>);

}  // namespace voro::protocol::drive
