#include "protocol/transcription.h"

#include <gtest/gtest.h>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::OutcomeRow;
using testing::read_outcome;

TEST(TranscriptionRecords, MinimalObjectsWriteExactly) {
  testing::expect_minimal_outputs({
      testing::minimal_output<TranscribeRequest>(R"({"audio_base64":""})"),
      testing::minimal_output<TranscribeResponse>(R"({"text":"","path":"local"})"),
  });
}

TEST(TranscriptionRecords, Response) {
  const OutcomeRow rows[] = {
      {R"({"path":"cloud","extra":1,"text":"hello"})", R"({"text":"hello","path":"cloud"})"},
      {R"({"text":"hello"})", "missing field `path`"},
      {R"({"text":"hello","path":"edge"})", "unknown variant `edge`, expected `local` or `cloud`"},
      {R"(["hi","local"])", R"({"text":"hi","path":"local"})"},
      {R"(["hi"])", "invalid length 1, expected struct TranscribeResponse with 2 elements"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(read_outcome<TranscribeResponse>(row.input), row.expected) << row.input;
  }
}

TEST(TranscriptionRecords, RequestLeavesOutANoneLanguage) {
  EXPECT_EQ(json::to_text(TranscribeRequest{"UklGRg==", "en"}), R"({"audio_base64":"UklGRg==","language":"en"})");
  EXPECT_EQ(json::to_text(TranscribeRequest{"UklGRg==", std::nullopt}), R"({"audio_base64":"UklGRg=="})");
}

}  // namespace
}  // namespace voro::protocol
