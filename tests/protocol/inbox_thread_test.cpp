#include "protocol/inbox_thread.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::expect_minimal_outputs;
using testing::expect_outcomes;
using testing::minimal_output;
using testing::OutcomeRow;

TEST(InboxThreadRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<InboxEmailAttachment>(R"({"filename":"","mime_type":"","size_bytes":0})"),
      minimal_output<InboxThreadMessage>(
          R"({"sender_display":"","subject":"","to":[],"cc":[],"reply_to":[],"body":"","body_truncated":false,)"
          R"("is_rep":false})"),
      minimal_output<InboxThreadResponse>(R"({"messages":[],"reply_to":[],"reply_cc":[]})"),
      minimal_output<InboxAttachmentDownloadRequest>(R"({"loop_id":"","gmail_message_id":"","attachment_id":""})"),
  });
}

const std::string kBareMessage =
    R"({"sender_display":"Ann","subject":"","to":[],"cc":[],"reply_to":[],"body":"hi","body_truncated":false,)"
    R"("is_rep":true})";

std::string thread_of(const std::string& message) { return R"({"messages":[)" + message + "]}"; }
std::string written_thread_of(const std::string& message) {
  return R"({"messages":[)" + message + R"(],"reply_to":[],"reply_cc":[]})";
}

TEST(InboxThreadRecords, Thread) {
  const OutcomeRow rows[] = {
      {R"({"messages":[]})", R"({"messages":[],"reply_to":[],"reply_cc":[]})"},
      {R"({"reply_to":["a@x"]})", "missing field `messages`"},
      {thread_of(R"({"sender_display":"Ann","body":"hi","is_rep":true})"), written_thread_of(kBareMessage)},
      {thread_of(R"({"sender_display":"Ann","body":"hi","is_rep":true,"body_html":null,"attachments":[]})"),
       written_thread_of(kBareMessage)},
      {thread_of(R"({"sender_display":"Ann","body":"hi"})"), "missing field `is_rep`"},
      {thread_of(R"({"sender_display":"Ann","body":"hi","is_rep":true,"subject":null})"),
       "invalid type: null, expected a string"},
      // Every field, attachments last; the HTML body is carried byte for byte.
      {thread_of(R"({"gmail_message_id":"g","sender_display":"Ann","sender_email":"ann@x","subject":"S",)"
                 R"("to":["b@x"],"cc":["c@x"],"reply_to":["r@x"],"body":"hi","body_html":"<script>x()</script>",)"
                 R"("body_truncated":true,"sent_at":"t","is_rep":false,"attachments":[{"filename":"a.pdf",)"
                 R"("size_bytes":-1,"extra":1},{"filename":"b.png","mime_type":"image/png","size_bytes":12,)"
                 R"("attachment_id":"att"}]})"),
       written_thread_of(
           R"({"gmail_message_id":"g","sender_display":"Ann","sender_email":"ann@x","subject":"S",)"
           R"("to":["b@x"],"cc":["c@x"],"reply_to":["r@x"],"body":"hi","body_html":"<script>x()</script>",)"
           R"("body_truncated":true,"sent_at":"t","is_rep":false,"attachments":[{"filename":"a.pdf",)"
           R"("mime_type":"","size_bytes":-1},{"filename":"b.png","mime_type":"image/png","size_bytes":12,)"
           R"("attachment_id":"att"}]})")},
      {thread_of(R"({"sender_display":"A","body":"b","is_rep":true,"attachments":[{"filename":"a","size_bytes":12.0}]})"),
       "invalid type: floating point `12.0`, expected i64"},
      {thread_of(R"({"sender_display":"A","body":"b","is_rep":true,"attachments":[{"filename":"a","filename":"b"}]})"),
       "duplicate field `filename`"},
      // The array form of a message must reach `body`, its eighth element.
      {thread_of(R"([null,"Ann"])"), "invalid length 7, expected struct InboxThreadMessage with 13 elements"},
      {thread_of(R"([null,"Ann",null,"",[],[],[],"hi",null,false,null,true])"), written_thread_of(kBareMessage)},
  };
  expect_outcomes<InboxThreadResponse>(rows);
}

TEST(InboxThreadRecords, DownloadResponseIsReadOnly) {
  const auto read = json::parse<InboxAttachmentDownloadResponse>(
      R"({"data_base64":"aGk=","mime_type":"text/plain","filename":"hi.txt","extra":true})");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->filename, "hi.txt");
  EXPECT_EQ(read->mime_type, "text/plain");
  EXPECT_EQ(read->data_base64, "aGk=");

  const OutcomeRow missing[] = {
      {R"({"data_base64":"aGk="})", "missing field `filename`"},
      {R"({"filename":"f","data_base64":"aGk="})", "missing field `mime_type`"},
      {R"({"filename":"f","mime_type":"m"})", "missing field `data_base64`"},
  };
  for (const OutcomeRow& row : missing) {
    const auto failed = json::parse<InboxAttachmentDownloadResponse>(row.input);
    ASSERT_FALSE(failed.ok()) << row.input;
    EXPECT_EQ(failed.error().reason, row.expected);
  }
}

}  // namespace
}  // namespace voro::protocol
