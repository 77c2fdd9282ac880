#include "protocol/inbox_thread.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<InboxEmailAttachment>) {
  static const json::RecordDesc desc = json::record<InboxEmailAttachment>("InboxEmailAttachment", {
      json::required<&InboxEmailAttachment::filename>("filename"),
      json::defaulted<&InboxEmailAttachment::mime_type>("mime_type"),
      json::defaulted<&InboxEmailAttachment::size_bytes>("size_bytes"),
      json::optional<&InboxEmailAttachment::attachment_id>("attachment_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxThreadMessage>) {
  static const json::RecordDesc desc = json::record<InboxThreadMessage>("InboxThreadMessage", {
      json::optional<&InboxThreadMessage::gmail_message_id>("gmail_message_id"),
      json::required<&InboxThreadMessage::sender_display>("sender_display"),
      json::optional<&InboxThreadMessage::sender_email>("sender_email"),
      json::defaulted<&InboxThreadMessage::subject>("subject"),
      json::defaulted<&InboxThreadMessage::to>("to"),
      json::defaulted<&InboxThreadMessage::cc>("cc"),
      json::defaulted<&InboxThreadMessage::reply_to>("reply_to"),
      json::required<&InboxThreadMessage::body>("body"),
      json::optional<&InboxThreadMessage::body_html>("body_html"),
      json::defaulted<&InboxThreadMessage::body_truncated>("body_truncated"),
      json::optional<&InboxThreadMessage::sent_at>("sent_at"),
      json::required<&InboxThreadMessage::is_rep>("is_rep"),
      json::defaulted<&InboxThreadMessage::attachments>("attachments").omit_when_empty(),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxThreadResponse>) {
  static const json::RecordDesc desc = json::record<InboxThreadResponse>("InboxThreadResponse", {
      json::required<&InboxThreadResponse::messages>("messages"),
      json::defaulted<&InboxThreadResponse::reply_to>("reply_to"),
      json::defaulted<&InboxThreadResponse::reply_cc>("reply_cc"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxAttachmentDownloadRequest>) {
  static const json::RecordDesc desc =
      json::record<InboxAttachmentDownloadRequest>("InboxAttachmentDownloadRequest", {
          json::required<&InboxAttachmentDownloadRequest::loop_id>("loop_id"),
          json::required<&InboxAttachmentDownloadRequest::gmail_message_id>("gmail_message_id"),
          json::required<&InboxAttachmentDownloadRequest::attachment_id>("attachment_id"),
      });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxAttachmentDownloadResponse>) {
  static const json::RecordDesc desc =
      json::record<InboxAttachmentDownloadResponse>("InboxAttachmentDownloadResponse", {
          json::required<&InboxAttachmentDownloadResponse::filename>("filename"),
          json::required<&InboxAttachmentDownloadResponse::mime_type>("mime_type"),
          json::required<&InboxAttachmentDownloadResponse::data_base64>("data_base64"),
      });
  return desc;
}

}  // namespace voro::protocol
