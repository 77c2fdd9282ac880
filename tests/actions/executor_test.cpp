#include "actions/executor.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace voro::actions {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using protocol::ActionPlan;
using protocol::ActionStep;
using testing::TempDir;

class RecordingComposer final : public MailComposer {
 public:
  Result<std::string, MailError> prepare_compose(const MailComposeParams& params) override {
    composed.push_back(params);
    return "composed for " + params.to;
  }
  std::vector<MailComposeParams> composed;
};

std::vector<json> audit_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

class ExecutorTest : public ::testing::Test {
 protected:
  ExecutorTest() {
    auto composer = std::make_unique<RecordingComposer>();
    composer_ = composer.get();
    executor_.emplace(*AuditLog::open(dir_.path() / "audit.jsonl"), std::move(composer),
                      [this](const ActionStep& step) -> Result<std::string, ActError> {
                        ran_.push_back(step.action);
                        if (step.action == "wait") return std::string("Waited 1.0s");
                        if (step.action == "notification") return std::string("Sent notification: Voro — hi");
                        return err(ActError::unsupported_action(step.action));
                      },
                      clock_);
  }
  std::vector<json> lines() const { return audit_lines(dir_.path() / "audit.jsonl"); }

  TempDir dir_;
  ManualClock clock_{std::chrono::system_clock::time_point{std::chrono::seconds{1772442900}}};
  RecordingComposer* composer_ = nullptr;
  std::vector<std::string> ran_;
  std::optional<ActExecutor> executor_;
};

ActionPlan plan_of(std::vector<std::string> actions, bool requires_confirm) {
  ActionPlan plan;
  for (auto& action : actions) plan.steps.push_back({std::move(action), json::object(), ""});
  plan.requires_confirm = requires_confirm;
  return plan;
}

TEST_F(ExecutorTest, RunsConfirmedPlansAndLogsOneLineEach) {
  struct Case {
    std::vector<std::string> actions;
    bool requires_confirm;
    bool confirmed;
    const char* answer;  // the outcome's result, or the error's text
    std::vector<std::string> ran;
    std::optional<json> line;  // {action, confirmed, result} of the one new line, none when nothing is logged
  };
  const Case cases[] = {
      {{"wait"}, false, false, "cancelled", {}, json{{"action", "wait"}, {"confirmed", false}, {"result", "cancelled"}}},
      {{"wait"}, true, false, "plan requires confirm but was not confirmed", {}, std::nullopt},
      {{"wait", "notification"}, true, true, "Waited 1.0s\nSent notification: Voro — hi", {"wait", "notification"},
       json{{"action", "wait"}, {"confirmed", true}, {"result", "Waited 1.0s\nSent notification: Voro — hi"}}},
      {{"wait", "fly", "notification"}, true, true, "unsupported action: fly", {"wait", "fly"}, std::nullopt},
      {{}, true, true, "", {}, json{{"action", "unknown"}, {"confirmed", true}, {"result", ""}}},
  };
  for (const Case& c : cases) {
    ran_.clear();
    const std::size_t before = lines().size();
    auto outcome = executor_->execute_confirmed(plan_of(c.actions, c.requires_confirm), "Sum \"it\"", c.confirmed);
    EXPECT_EQ(outcome ? outcome->result : outcome.error().text(), c.answer);
    EXPECT_EQ(ran_, c.ran);
    const auto after = lines();
    ASSERT_EQ(after.size(), before + (c.line ? 1 : 0)) << c.answer;
    if (!c.line) continue;
    const json& line = after.back();
    EXPECT_EQ(line.at("timestamp"), "2026-03-02T09:15:00+00:00");
    EXPECT_EQ(line.at("summary"), "Sum \"it\"");
    for (const auto& [key, value] : c.line->items()) EXPECT_EQ(line.at(key), value) << key;
  }
}

TEST_F(ExecutorTest, ComposesMailWithTheDefaultSubject) {
  ActionPlan plan;
  plan.steps.push_back({"mail_compose", {{"to", "ana@example.com"}, {"body", 5}}, ""});
  plan.steps.push_back({"mail_compose", {{"subject", ""}}, ""});
  const auto outcome = executor_->execute_confirmed(plan, "Mail Ana", true);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->mail_composed);
  EXPECT_EQ(outcome->result, "composed for ana@example.com\ncomposed for ");
  ASSERT_EQ(composer_->composed.size(), 2u);
  EXPECT_EQ(composer_->composed[0].subject, "Follow up");
  EXPECT_EQ(composer_->composed[0].body, "");
  EXPECT_EQ(composer_->composed[1].subject, "");
  EXPECT_TRUE(ran_.empty());
}

TEST_F(ExecutorTest, RecordsOutcomesReachedElsewhere) {
  EXPECT_EQ(executor_->record_external_result(plan_of({"send_email"}, true), "s", false, "sent").error().text(),
            "plan requires confirm but was not confirmed");
  ASSERT_TRUE(executor_->record_external_result(plan_of({"send_email"}, true), "s", true, "Email sent"));
  const auto logged = lines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].dump(),
            R"({"action":"send_email","confirmed":true,"result":"Email sent","summary":"s","timestamp":"2026-03-02T09:15:00+00:00"})");
  EXPECT_TRUE(ran_.empty());
}

TEST_F(ExecutorTest, ReportsAnUnwritableLogAfterThePlanRan) {
  fs::remove(dir_.path() / "audit.jsonl");
  fs::create_directory(dir_.path() / "audit.jsonl");  // a folder where the file should be
  const auto outcome = executor_->execute_confirmed(plan_of({"wait"}, true), "s", true);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind(), ActError::Kind::Audit);
  EXPECT_TRUE(outcome.error().text().starts_with("audit: io: ")) << outcome.error().text();
  EXPECT_EQ(ran_, std::vector<std::string>{"wait"});
}

}  // namespace
}  // namespace voro::actions
