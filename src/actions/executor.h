#pragma once
// The executor of confirmed action plans: it performs the steps in order on the user's desktop, joins their
// result texts, and appends exactly one audit line per plan. It also records plans that were carried out elsewhere
// (by the service's integrations) or cancelled, without running anything. Act planning owns the one executor of
// the process; every step blocks the calling thread while it runs.
//
//   auto executor = open_default_executor(ports);
//   auto outcome = executor->execute_confirmed(plan, "Email Ana the deck", /*confirmed=*/true);
//   // outcome->result: the steps' texts joined by line feeds; one line in audit.jsonl

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "actions/act_error.h"
#include "actions/action_ports.h"
#include "actions/audit_log.h"
#include "actions/mail_composer.h"
#include "base/clock.h"
#include "base/result.h"
#include "protocol/action_plan.h"

namespace voro::actions {

struct ActOutcome {
  std::string result;
  bool mail_composed = false;  // at least one mail_compose step ran
};

// Runs one step other than mail_compose (dispatch, bound to the desktop's ports, in the program).
using StepRunner = std::function<Result<std::string, ActError>(const protocol::ActionStep& step)>;

class ActExecutor {
 public:
  ActExecutor(AuditLog log, std::unique_ptr<MailComposer> composer, StepRunner run_step, Clock& clock)
      : log_(std::move(log)), composer_(std::move(composer)), run_step_(std::move(run_step)), clock_(clock) {}

  // Unconfirmed: a plan that requires confirmation fails with NotConfirmed (nothing runs, nothing is logged);
  // any other is logged as "cancelled". A failing step ends the plan at once and logs nothing; the steps before it
  // stay done. An audit failure is reported after the plan has run.
  Result<ActOutcome, ActError> execute_confirmed(const protocol::ActionPlan& plan, std::string_view summary,
                                                 bool confirmed);
  // Logs the outcome of a plan carried out elsewhere, with the same NotConfirmed rule.
  Result<void, ActError> record_external_result(const protocol::ActionPlan& plan, std::string_view summary,
                                                bool confirmed, std::string_view result);

  const AuditLog& audit_log() const { return log_; }

 private:
  Result<std::string, ActError> run(const protocol::ActionStep& step);
  Result<void, ActError> append(const protocol::ActionPlan& plan, std::string_view summary, bool confirmed,
                                std::string_view result);

  AuditLog log_;
  std::unique_ptr<MailComposer> composer_;
  StepRunner run_step_;
  Clock& clock_;
};

// The parameters of a mail_compose step: "to" and "body" default to "", "subject" to "Follow up" (an empty
// subject given stays empty); only text values count.
MailComposeParams mail_params(const protocol::ActionStep& step);
// The first step's action, or "unknown" for a plan without steps.
std::string primary_action(const protocol::ActionPlan& plan);

// The executor of the program: the desktop's ports, the mailto composer, the audit log at its default path. Fails
// only when the audit folder or file cannot be created.
Result<ActExecutor, AuditLogError> open_default_executor(ActionPorts ports);

}  // namespace voro::actions
