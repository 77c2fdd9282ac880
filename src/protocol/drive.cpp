#include "protocol/drive.h"

#include "protocol/json/record.h"

namespace voro::protocol::drive {

const json::RecordDesc& describe(json::Tag<DriveArtifact>) {
  static const json::RecordDesc desc = json::record<DriveArtifact>("DriveArtifact", {
      json::required<&DriveArtifact::id>("id"),
      json::required<&DriveArtifact::drive_file_id>("drive_file_id"),
      json::required<&DriveArtifact::name>("name"),
      json::optional<&DriveArtifact::mime_type>("mime_type"),
      json::optional<&DriveArtifact::web_view_link>("web_view_link"),
      json::optional<&DriveArtifact::label>("label"),
      json::optional<&DriveArtifact::snippet>("snippet"),
      json::defaulted<&DriveArtifact::shared_with_team>("shared_with_team"),
      json::optional<&DriveArtifact::modified_at>("modified_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DriveRecentFilesResponse>) {
  static const json::RecordDesc desc = json::record<DriveRecentFilesResponse>("DriveRecentFilesResponse", {
      json::required<&DriveRecentFilesResponse::files>("files"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DriveSyncStatusResponse>) {
  static const json::RecordDesc desc = json::record<DriveSyncStatusResponse>("DriveSyncStatusResponse", {
      json::required<&DriveSyncStatusResponse::connected>("connected"),
      json::required<&DriveSyncStatusResponse::phase>("phase"),
      json::required<&DriveSyncStatusResponse::files_processed>("files_processed"),
      json::required<&DriveSyncStatusResponse::files_total_estimate>("files_total_estimate"),
      json::optional<&DriveSyncStatusResponse::last_error>("last_error"),
      json::optional<&DriveSyncStatusResponse::last_sync_at>("last_sync_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DriveArtifactsResponse>) {
  static const json::RecordDesc desc = json::record<DriveArtifactsResponse>("DriveArtifactsResponse", {
      json::required<&DriveArtifactsResponse::artifacts>("artifacts"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DriveLinkRequest>) {
  static const json::RecordDesc desc = json::record<DriveLinkRequest>("DriveLinkRequest", {
      json::required<&DriveLinkRequest::drive_file_row_id>("drive_file_row_id"),
      json::required<&DriveLinkRequest::subject_type>("subject_type"),
      json::required<&DriveLinkRequest::subject_id>("subject_id"),
      json::optional<&DriveLinkRequest::label>("label"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DriveLinkResponse>) {
  static const json::RecordDesc desc = json::record<DriveLinkResponse>("DriveLinkResponse", {
      json::required<&DriveLinkResponse::ok>("ok"),
      json::required<&DriveLinkResponse::artifact>("artifact"),
  });
  return desc;
}

}  // namespace voro::protocol::drive
