#include "protocol/attachment_upload.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<AttachmentUploadRequest>) {
  static const json::RecordDesc desc = json::record<AttachmentUploadRequest>("AttachmentUploadRequest", {
      json::required<&AttachmentUploadRequest::filename>("filename"),
      json::required<&AttachmentUploadRequest::mime_type>("mimeType"),
      json::required<&AttachmentUploadRequest::data_base64>("dataBase64"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<AttachmentUploadResponse>) {
  static const json::RecordDesc desc = json::record<AttachmentUploadResponse>("AttachmentUploadResponse", {
      json::required<&AttachmentUploadResponse::attachment_token>("attachmentToken"),
      json::required<&AttachmentUploadResponse::filename>("filename"),
      json::required<&AttachmentUploadResponse::mime_type>("mimeType"),
      json::required<&AttachmentUploadResponse::size_bytes>("sizeBytes"),
  });
  return desc;
}

}  // namespace voro::protocol
