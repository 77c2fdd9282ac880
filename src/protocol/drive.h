#pragma once
// The Drive files the Voro service knows through its Drive integration, and the state of its Drive sync.
//
//   GET  /v1/drive/recent                                          DriveRecentFilesResponse
//   GET  /v1/drive/sync-status, POST /v1/drive/sync-now             DriveSyncStatusResponse
//   GET  /v1/drive/artifacts?subject_type={}&subject_id={}          DriveArtifactsResponse
//   POST /v1/drive/link with DriveLinkRequest                       DriveLinkResponse

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::protocol::drive {

struct DriveArtifact {
  std::string id;             // the service's row id
  std::string drive_file_id;  // the id in Drive
  std::string name;
  std::optional<std::string> mime_type;
  std::optional<std::string> web_view_link;
  std::optional<std::string> label;
  std::optional<std::string> snippet;
  bool shared_with_team = false;
  std::optional<std::string> modified_at;
};
const json::RecordDesc& describe(json::Tag<DriveArtifact>);

// Unlike most lists of an answer, `files` has no default.
struct DriveRecentFilesResponse {
  std::vector<DriveArtifact> files;
};
const json::RecordDesc& describe(json::Tag<DriveRecentFilesResponse>);

struct DriveSyncStatusResponse {
  bool connected = false;
  std::string phase;  // free text; "backfilling" is a sync in progress
  std::uint32_t files_processed = 0;
  std::uint32_t files_total_estimate = 0;  // 0 when the service has no estimate
  std::optional<std::string> last_error;
  std::optional<std::string> last_sync_at;
};
const json::RecordDesc& describe(json::Tag<DriveSyncStatusResponse>);

// The files linked to one CRM record.
struct DriveArtifactsResponse {
  std::vector<DriveArtifact> artifacts;
};
const json::RecordDesc& describe(json::Tag<DriveArtifactsResponse>);

// Links a Drive file to a CRM record (written only).
struct DriveLinkRequest {
  std::string drive_file_row_id;
  std::string subject_type;
  std::string subject_id;
  std::optional<std::string> label;
};
const json::RecordDesc& describe(json::Tag<DriveLinkRequest>);

struct DriveLinkResponse {
  bool ok = false;
  DriveArtifact artifact;
};
const json::RecordDesc& describe(json::Tag<DriveLinkResponse>);

}  // namespace voro::protocol::drive
