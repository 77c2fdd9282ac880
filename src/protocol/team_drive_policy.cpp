#include "protocol/team_drive_policy.h"

#include "protocol/json/record.h"

namespace voro::protocol::drive {

const json::RecordDesc& describe(json::Tag<DriveFolderRule>) {
  static const json::RecordDesc desc = json::record<DriveFolderRule>("DriveFolderRule", {
      json::required<&DriveFolderRule::folder_prefix>("folder_prefix"),
      json::required<&DriveFolderRule::subject_type>("subject_type"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<TeamDrivePolicy>) {
  static const json::RecordDesc desc = json::record<TeamDrivePolicy>("TeamDrivePolicy", {
      json::defaulted<&TeamDrivePolicy::folder_rules>("folder_rules"),
      json::optional<&TeamDrivePolicy::playbook_folder_path>("playbook_folder_path"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<TeamDrivePolicyResponse>) {
  static const json::RecordDesc desc = json::record<TeamDrivePolicyResponse>("TeamDrivePolicyResponse", {
      json::required<&TeamDrivePolicyResponse::drive>("drive"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<UpdateTeamDrivePolicyRequest>) {
  static const json::RecordDesc desc = json::record<UpdateTeamDrivePolicyRequest>("UpdateTeamDrivePolicyRequest", {
      json::required<&UpdateTeamDrivePolicyRequest::drive>("drive"),
  });
  return desc;
}

}  // namespace voro::protocol::drive
