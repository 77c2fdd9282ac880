#include "actions/executor.h"

#include "actions/primitives.h"
#include "base/rfc3339.h"
#include "protocol/step_params.h"

namespace voro::actions {
MailComposeParams mail_params(const protocol::ActionStep& step) {
  return {protocol::step_text(step.params, "to").value_or(""),
          protocol::step_text(step.params, "subject").value_or("Follow up"),
          protocol::step_text(step.params, "body").value_or("")};
}

std::string primary_action(const protocol::ActionPlan& plan) {
  return plan.steps.empty() ? "unknown" : plan.steps.front().action;
}

Result<ActOutcome, ActError> ActExecutor::execute_confirmed(const protocol::ActionPlan& plan,
                                                            std::string_view summary, bool confirmed) {
  if (!confirmed && plan.requires_confirm) return err(ActError::not_confirmed());
  ActOutcome outcome;
  if (!confirmed) {
    outcome.result = "cancelled";
  } else {
    std::string joined;
    for (const protocol::ActionStep& step : plan.steps) {
      auto done = run(step);
      if (!done) return err(std::move(done).error());
      outcome.mail_composed = outcome.mail_composed || step.action == "mail_compose";
      if (&step != &plan.steps.front()) joined += '\n';
      joined += *done;
    }
    outcome.result = std::move(joined);
  }
  if (auto appended = append(plan, summary, confirmed, outcome.result); !appended) return err(appended.error());
  return outcome;
}

Result<std::string, ActError> ActExecutor::run(const protocol::ActionStep& step) {
  if (step.action != "mail_compose") return run_step_(step);
  auto composed = composer_->prepare_compose(mail_params(step));
  if (!composed) return err(ActError(composed.error()));
  return std::move(*composed);
}

Result<void, ActError> ActExecutor::record_external_result(const protocol::ActionPlan& plan,
                                                           std::string_view summary, bool confirmed,
                                                           std::string_view result) {
  if (!confirmed && plan.requires_confirm) return err(ActError::not_confirmed());
  return append(plan, summary, confirmed, result);
}

Result<void, ActError> ActExecutor::append(const protocol::ActionPlan& plan, std::string_view summary,
                                           bool confirmed, std::string_view result) {
  auto appended = log_.append({format_rfc3339_utc(clock_.wall_now()), primary_action(plan), std::string(summary),
                               confirmed, std::string(result)});
  if (!appended) return err(ActError(appended.error()));
  return {};
}

Result<ActExecutor, AuditLogError> open_default_executor(ActionPorts ports) {
  auto log = AuditLog::open(AuditLog::default_path());
  if (!log) return err(log.error());
  Clock& clock = *ports.clock;
  auto composer = std::make_unique<MailtoComposer>(ports.open_url);
  return ActExecutor(std::move(*log), std::move(composer),
                     [ports = std::move(ports)](const protocol::ActionStep& step) { return dispatch(step, ports); },
                     clock);
}

}  // namespace voro::actions
