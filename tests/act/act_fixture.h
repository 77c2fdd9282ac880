#pragma once
// An ActHandle whose executor logs into a temporary folder and runs local steps through a recording stand-in
// ("wait" succeeds, anything else is unsupported), and a recorder of the assistant states set.

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "act/act_handle.h"
#include "act/compose.h"
#include "support/temp_dir.h"

namespace voro::act::testing {

// `testing::` written inside voro::act finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

class NoMail final : public actions::MailComposer {
 public:
  Result<std::string, actions::MailError> prepare_compose(const actions::MailComposeParams&) override {
    return err(actions::MailError("no mail here"));
  }
};

struct ActFixture {
  ActFixture()
      : act(actions::ActExecutor(
            *actions::AuditLog::open(dir.path() / "audit.jsonl"), std::make_unique<NoMail>(),
            [this](const protocol::ActionStep& step) -> Result<std::string, actions::ActError> {
              ran.push_back(step.action);
              if (step.action == "wait") return std::string("Waited 1.0s");
              return err(actions::ActError::unsupported_action(step.action));
            },
            clock)) {}

  std::vector<nlohmann::json> audit_lines() const {
    std::ifstream in(dir.path() / "audit.jsonl");
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  // Makes every later audit append fail.
  void break_audit_log() {
    std::filesystem::remove(dir.path() / "audit.jsonl");
    std::filesystem::create_directory(dir.path() / "audit.jsonl");
  }
  SetVoroState state_setter() {
    return [this](VoroState state) -> Result<void, std::string> {
      if (state_fails) return err(std::string("notch window is gone"));
      states.push_back(state);
      return {};
    };
  }

  voro::testing::TempDir dir;
  ManualClock clock;
  std::vector<std::string> ran;
  std::vector<VoroState> states;
  bool state_fails = false;
  ActHandle act;
};

inline protocol::ActionPlan plan_of(std::vector<std::string> actions, bool requires_confirm = true) {
  protocol::ActionPlan plan;
  for (auto& action : actions) plan.steps.push_back({std::move(action), nlohmann::json::object(), ""});
  plan.requires_confirm = requires_confirm;
  return plan;
}

}  // namespace voro::act::testing
