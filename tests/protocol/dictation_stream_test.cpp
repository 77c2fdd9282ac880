#include "protocol/dictation_stream.h"

#include <gtest/gtest.h>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::OutcomeRow;
using testing::read_outcome;

TEST(DictationStreamMessages, MinimalObjectsWriteExactly) {
  testing::expect_minimal_outputs({
      testing::minimal_output<DictationStreamServerMessage>(R"({"type":"ready"})"),
      testing::minimal_output<DictationStreamClientMessage>(R"({"type":"finish"})"),
  });
}

TEST(DictationStreamMessages, ServerMessages) {
  const OutcomeRow rows[] = {
      {R"({"session":"s1","type":"ready","model":{"id":1}})", R"({"type":"ready"})"},
      {R"({"type":"interim","text":"hel"})", R"({"type":"interim","text":"hel"})"},
      {R"({"type":"interim"})", "missing field `text`"},
      {R"({"type":"final","text":"hello","confidence":0.9})", R"({"type":"final","text":"hello"})"},
      {R"({"text":"hello","type":"final"})", R"({"type":"final","text":"hello"})"},
      {R"({"type":"final","text":null})", "invalid type: null, expected a string"},
      {R"({"type":"error","code":"stt_down"})", "missing field `message`"},
      {R"({"type":"error"})", "missing field `code`"},
      {R"({"type":"error","code":"c","message":"m"})", R"({"type":"error","code":"c","message":"m"})"},
      {R"({"type":"partial"})", "unknown variant `partial`, expected one of `ready`, `interim`, `final`, `error`"},
      {R"({"type":"FINAL","text":"x"})",
       "unknown variant `FINAL`, expected one of `ready`, `interim`, `final`, `error`"},
      {R"({"type":"ready","type":"ready"})", "duplicate field `type`"},
      {R"({"text":"x"})", "missing field `type`"},
      {R"("final")", R"(invalid type: string "final", expected internally tagged enum DictationStreamServerMessage)"},
      {"null", "invalid type: null, expected internally tagged enum DictationStreamServerMessage"},
      {R"(["final","hello"])", R"({"type":"final","text":"hello"})"},
      {R"(["ready"])", R"({"type":"ready"})"},
      {R"(["interim"])",
       "invalid length 0, expected struct variant DictationStreamServerMessage::Interim with 1 element"},
      {R"(["error","c"])",
       "invalid length 1, expected struct variant DictationStreamServerMessage::Error with 2 elements"},
      {R"(["final","a","b"])", "invalid length 2, expected 1 element in sequence"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(read_outcome<DictationStreamServerMessage>(row.input), row.expected) << row.input;
  }

  const auto final_text = json::parse<DictationStreamServerMessage>(R"({"type":"final","text":"hello"})");
  ASSERT_TRUE(final_text.ok());
  const auto* final_message = std::get_if<DictationStreamFinal>(&*final_text);
  ASSERT_NE(final_message, nullptr);
  EXPECT_EQ(final_message->text, "hello");
}

TEST(DictationStreamMessages, ClientMessagesAreOneKeyFrames) {
  EXPECT_EQ(json::to_text(DictationStreamClientMessage{DictationStreamFinish{}}), R"({"type":"finish"})");
  EXPECT_EQ(json::to_text(DictationStreamClientMessage{DictationStreamCancel{}}), R"({"type":"cancel"})");
  EXPECT_EQ(json::to_text(DictationStreamClientMessage{DictationStreamFinish{}}).size(), 17U);
}

}  // namespace
}  // namespace voro::protocol
