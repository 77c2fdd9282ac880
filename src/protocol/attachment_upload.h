#pragma once
// The upload of a file that a later e-mail carries as an attachment: POST /v1/attachments with
// AttachmentUploadRequest, answered by AttachmentUploadResponse, which the upload command hands to the web
// interface. Unlike the other service records these use camelCase keys.

#include <cstdint>
#include <string>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

struct AttachmentUploadRequest {
  std::string filename;     // "attachment" when the picked path has no usable name
  std::string mime_type;    // derived from the file name by the upload command
  std::string data_base64;  // standard alphabet, padded
};
const json::RecordDesc& describe(json::Tag<AttachmentUploadRequest>);

// `attachment_token` names the stored file in later e-mail sends and in its deletion.
struct AttachmentUploadResponse {
  std::string attachment_token;
  std::string filename;
  std::string mime_type;
  std::uint64_t size_bytes = 0;
};
const json::RecordDesc& describe(json::Tag<AttachmentUploadResponse>);

}  // namespace voro::protocol
