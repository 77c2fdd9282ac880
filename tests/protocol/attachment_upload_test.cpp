#include "protocol/attachment_upload.h"

#include <gtest/gtest.h>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::OutcomeRow;
using testing::read_outcome;

TEST(AttachmentUploadRecords, MinimalObjectsWriteExactly) {
  testing::expect_minimal_outputs({
      testing::minimal_output<AttachmentUploadRequest>(R"({"filename":"","mimeType":"","dataBase64":""})"),
      testing::minimal_output<AttachmentUploadResponse>(
          R"({"attachmentToken":"","filename":"","mimeType":"","sizeBytes":0})"),
  });
}

TEST(AttachmentUploadRecords, Response) {
  const OutcomeRow rows[] = {
      {R"({"sizeBytes":18446744073709551615,"mimeType":"application/pdf","filename":"a.pdf","attachmentToken":"t"})",
       R"({"attachmentToken":"t","filename":"a.pdf","mimeType":"application/pdf","sizeBytes":18446744073709551615})"},
      {R"({"attachmentToken":"t","filename":"f","mimeType":"m","sizeBytes":-1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"attachmentToken":"t","filename":"f","mimeType":"m","sizeBytes":1.0})",
       "invalid type: floating point `1.0`, expected u64"},
      {R"({"attachmentToken":"t","filename":"f","mimeType":"m","sizeBytes":1e3})",
       "invalid type: floating point `1000.0`, expected u64"},
      // The service's keys are camelCase: snake_case ones are unknown keys and skipped.
      {R"({"attachment_token":"t","filename":"f","mime_type":"m","size_bytes":1})", "missing field `attachmentToken`"},
      {R"(["t","f","m"])", "invalid length 3, expected struct AttachmentUploadResponse with 4 elements"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(read_outcome<AttachmentUploadResponse>(row.input), row.expected) << row.input;
  }
}

TEST(AttachmentUploadRecords, RequestKeys) {
  EXPECT_EQ(json::to_text(AttachmentUploadRequest{"deck.pdf", "application/pdf", "JVBERg=="}),
            R"({"filename":"deck.pdf","mimeType":"application/pdf","dataBase64":"JVBERg=="})");
}

}  // namespace
}  // namespace voro::protocol
