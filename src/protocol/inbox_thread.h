#pragma once
// The mail thread behind one inbox loop, and the download of one of its attachments.
//
//   GET  /v1/inbox/loops/{loop id}/thread                            InboxThreadResponse
//   POST /v1/inbox/attachment/download  InboxAttachmentDownloadRequest  InboxAttachmentDownloadResponse
//
// The thread reaches the web interface unchanged; the download is decoded and saved by the command and never
// handed on.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

struct InboxEmailAttachment {
  std::string filename;
  std::string mime_type;
  std::int64_t size_bytes = 0;  // 0 or less: the size is unknown
  std::optional<std::string> attachment_id;
};
const json::RecordDesc& describe(json::Tag<InboxEmailAttachment>);

// `body`, `body_html` and `body_truncated` are independent and are passed on as read.
//
// `body_html` is third-party mail, carried byte for byte. The web interface must render it only inside a
// sandboxed frame with scripts disabled and no access to the command bridge: anyone can send the user a
// message, so its markup is hostile input.
struct InboxThreadMessage {
  std::optional<std::string> gmail_message_id;  // names the message in InboxAttachmentDownloadRequest
  std::string sender_display;
  std::optional<std::string> sender_email;
  std::string subject;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> reply_to;
  std::string body;  // plain text
  std::optional<std::string> body_html;
  bool body_truncated = false;  // the service cut the message at its display limit
  std::optional<std::string> sent_at;
  bool is_rep = false;  // the user sent it
  std::vector<InboxEmailAttachment> attachments;  // left out on writing when empty
};
const json::RecordDesc& describe(json::Tag<InboxThreadMessage>);

struct InboxThreadResponse {
  std::vector<InboxThreadMessage> messages;  // in the service's order
  std::vector<std::string> reply_to;         // To of a reply to all
  std::vector<std::string> reply_cc;         // Cc of a reply to all
};
const json::RecordDesc& describe(json::Tag<InboxThreadResponse>);

struct InboxAttachmentDownloadRequest {
  std::string loop_id;
  std::string gmail_message_id;
  std::string attachment_id;
};
const json::RecordDesc& describe(json::Tag<InboxAttachmentDownloadRequest>);

struct InboxAttachmentDownloadResponse {
  std::string filename;     // proposed in the save dialog
  std::string mime_type;
  std::string data_base64;  // padded standard base64
};
const json::RecordDesc& describe(json::Tag<InboxAttachmentDownloadResponse>);

}  // namespace voro::protocol
