#include "protocol/completion.h"

#include <gtest/gtest.h>

#include <limits>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::OutcomeRow;
using testing::read_outcome;

TEST(CompletionRecords, MinimalObjectsWriteExactly) {
  testing::expect_minimal_outputs({
      testing::minimal_output<Message>(R"({"role":"user","content":""})"),
      testing::minimal_output<RequestContext>(R"({"app_name":"","window_title":""})"),
      testing::minimal_output<ContextSnapshot>(R"({"app_name":"","window_title":"","captured_at_ms":0})"),
      testing::minimal_output<VisionPayload>(R"({"image_base64":"","media_type":""})"),
      testing::minimal_output<CompleteRequest>(R"({"mode":"ask","messages":[]})"),
      testing::minimal_output<GuideTarget>(R"({"x":0.0,"y":0.0})"),
      testing::minimal_output<UsageInfo>(R"({"prompt_tokens":0,"completion_tokens":0})"),
      testing::minimal_output<CompleteResponse>(R"({"content":""})"),
  });
}

TEST(CompletionRecords, Response) {
  const OutcomeRow rows[] = {
      {R"({"content":"hi"})", R"({"content":"hi"})"},
      {R"({"content":"hi","guide":null,"usage":null,"model":"m"})", R"({"content":"hi"})"},
      {R"({"guide":{"x":0,"y":0},"usage":{"prompt_tokens":1,"completion_tokens":2}})", "missing field `content`"},
      {R"({"content":"c","guide":{"x":0.25,"y":1}})", R"({"content":"c","guide":{"x":0.25,"y":1.0}})"},
      {R"({"content":"c","guide":{"label":"Send","x":2.5,"y":-1e0}})",
       R"({"content":"c","guide":{"x":2.5,"y":-1.0,"label":"Send"}})"},
      {R"({"content":"c","guide":{"x":0.5}})", "missing field `y`"},
      {R"({"content":"c","guide":{}})", "missing field `x`"},
      {R"({"content":"c","usage":{"prompt_tokens":4294967295,"completion_tokens":0}})",
       R"({"content":"c","usage":{"prompt_tokens":4294967295,"completion_tokens":0}})"},
      {R"({"content":"c","usage":{"prompt_tokens":4294967296,"completion_tokens":0}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"content":"c","usage":{"prompt_tokens":-1,"completion_tokens":0}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"content":"c","usage":{"prompt_tokens":1.5,"completion_tokens":0}})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"content":7})", "invalid type: integer `7`, expected a string"},
      {R"(["hi"])", R"({"content":"hi"})"},
      {R"(["hi",[0.1,0.2]])", R"({"content":"hi","guide":{"x":0.1,"y":0.2}})"},
      {"[]", "invalid length 0, expected struct CompleteResponse with 3 elements"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<CompleteResponse>(row.input), row.expected) << row.input;
}

TEST(CompletionRecords, GuideTargetWritesShortestFloatsAndNullWhenNotFinite) {
  EXPECT_EQ(json::to_text(GuideTarget{0.1f, 1.0f, std::nullopt}), R"({"x":0.1,"y":1.0})");
  EXPECT_EQ(json::to_text(GuideTarget{std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(), "Here"}),
            R"({"x":null,"y":null,"label":"Here"})");
}

TEST(CompletionRecords, RequestLeavesOutWhatIsNone) {
  CompleteRequest crm;
  crm.ask_scope = AskScope::kCrm;
  crm.messages = {{MessageRole::kUser, "Deals?"}, {MessageRole::kAssistant, "Two."}, {MessageRole::kUser, "Which?"}};
  crm.tz_offset_minutes = -300;
  EXPECT_EQ(json::to_text(crm),
            R"({"mode":"ask","ask_scope":"crm","messages":[{"role":"user","content":"Deals?"},)"
            R"({"role":"assistant","content":"Two."},{"role":"user","content":"Which?"}],"tz_offset_minutes":-300})");

  CompleteRequest screen;
  screen.context = RequestContext{"Mail", "Inbox", std::nullopt, std::nullopt};
  screen.context_history = std::vector<ContextSnapshot>{};
  screen.vision = VisionPayload{"AAAA", "image/jpeg"};
  screen.tz_offset_minutes = 0;
  EXPECT_EQ(json::to_text(screen),
            R"({"mode":"ask","messages":[],"context":{"app_name":"Mail","window_title":"Inbox"},)"
            R"("context_history":[],"vision":{"image_base64":"AAAA","media_type":"image/jpeg"},)"
            R"("tz_offset_minutes":0})");

  screen.context = RequestContext{"Mail", "Inbox", "text", "cap-1"};
  screen.context_history = std::vector<ContextSnapshot>{{"Docs", "Plan", std::nullopt, -5}, {"Docs", "Q", "t", 9}};
  screen.vision.reset();
  screen.tz_offset_minutes.reset();
  EXPECT_EQ(json::to_text(screen),
            R"({"mode":"ask","messages":[],"context":{"app_name":"Mail","window_title":"Inbox","a11y_text":"text",)"
            R"("capture_id":"cap-1"},"context_history":[{"app_name":"Docs","window_title":"Plan",)"
            R"("captured_at_ms":-5},{"app_name":"Docs","window_title":"Q","a11y_text":"t","captured_at_ms":9}]})");
}

TEST(CompletionRecords, EnumerationTexts) {
  EXPECT_EQ(json::enum_text(RequestMode::kFlowPolish), "flow_polish");
  EXPECT_EQ(json::enum_text(RequestMode::kActPlan), "act_plan");
  EXPECT_EQ(json::enum_text(MessageRole::kSystem), "system");
}

}  // namespace
}  // namespace voro::protocol
