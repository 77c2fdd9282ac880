#include "act/remote_execution.h"

#include <algorithm>

#include <fmt/format.h>

#include "act/provider_outcome.h"
#include "act/provider_results.h"
#include "base/rfc3339.h"
#include "protocol/step_params.h"

namespace voro::act {
namespace {

constexpr std::string_view kNoGmailConfirmation =
    "Gmail did not return provider confirmation. Check Sent before trying again.";

bool meet_requested(const nlohmann::json& params) {
  if (!params.is_object()) return false;
  const auto asked = params.find("add_meet");
  return asked != params.end() && asked->is_boolean() && asked->get<bool>();
}

net::Task<Result<std::string, std::string>> run_composio_step(RemoteRun& run, const protocol::ActionStep& step) {
  nlohmann::json params = step.params;
  // The offset of the start itself when it has one: a July start confirmed in January carries summer time.
  if (step.action.starts_with("composio_calendar_") && params.is_object() && !params.contains("tz_offset_minutes")) {
    const auto start = protocol::step_text(params, "start_iso");
    const auto parsed = start ? parse_rfc3339(*start) : std::nullopt;
    params["tz_offset_minutes"] = parsed ? parsed->offset_minutes : run.offset_minutes;
  }
  protocol::ComposioExecuteRequest request;
  request.connection_id = protocol::step_text(params, "connection_id").value_or("");
  request.action = step.action;
  request.params = std::move(params);
  net::CancelToken no_limit;  // named, with every argument: GCC 12 destroys co_await operand temporaries twice
  auto answer = co_await run.client.composio_execute(std::move(request), std::move(no_limit));
  if (!answer) co_return err(answer.error().text());
  StepResult result = judge_composio_answer(step.action, *answer, meet_requested(step.params));
  switch (result.outcome) {
    case ProviderOutcome::kFailed:
    case ProviderOutcome::kDraft:
      co_return err(std::move(result.text));
    case ProviderOutcome::kPending:
      // Taken but not confirmed: the run goes on, and the user is told to check rather than to do it again.
      co_return std::move(result.text);
    case ProviderOutcome::kDone:
      break;
  }
  if (is_gmail_send(step.action) && result.text != "Email sent.") co_return err(std::string(kNoGmailConfirmation));
  co_return std::move(result.text);
}

net::Task<Result<std::string, std::string>> run_crm_step(RemoteRun& run, const protocol::ActionStep& step) {
  const auto& token = run.client.session().access_token();
  if (!token) co_return err(std::string("not signed in"));
  if (!run.crm) co_return err(fmt::format("unsupported crm action: {}", step.action));
  std::string action = step.action;
  nlohmann::json params = step.params;
  std::string bearer = *token;
  co_return co_await run.crm->execute_crm_step_with_token(std::move(action), std::move(params), std::move(bearer));
}

}  // namespace

bool is_remote_step(const protocol::ActionStep& step) {
  return step.action.starts_with("composio_") || step.action.starts_with("crm_");
}

bool has_remote_step(const protocol::ActionPlan& plan) {
  return std::any_of(plan.steps.begin(), plan.steps.end(), is_remote_step);
}

net::Task<Result<std::string, RemoteFailure>> execute_remote_plan_with_progress(RemoteRun run,
                                                                                const protocol::ActionPlan& plan) {
  std::string lines;
  std::size_t completed = 0;
  for (const protocol::ActionStep& step : plan.steps) {
    if (!is_remote_step(step)) continue;
    auto step_run = step.action.starts_with("composio_") ? run_composio_step(run, step) : run_crm_step(run, step);
    auto done = co_await std::move(step_run);
    if (!done) co_return err(RemoteFailure{std::move(done.error()), completed});
    if (completed > 0) lines += '\n';
    lines += *done;
    ++completed;
  }
  if (completed == 0) co_return err(RemoteFailure{"no remote steps in plan", 0});
  co_return lines;
}

net::Task<Result<std::string, std::string>> execute_remote_plan(ClientSource clients, CrmStepRunner* crm,
                                                                std::int32_t offset_minutes,
                                                                protocol::ActionPlan plan) {
  auto request = clients();
  auto client = co_await std::move(request);
  if (!client) co_return err(client.error().text());
  auto running = execute_remote_plan_with_progress(RemoteRun{*client, crm, offset_minutes}, plan);
  auto ran = co_await std::move(running);
  if (!ran) co_return err(std::move(ran.error().text));
  co_return std::move(*ran);
}

}  // namespace voro::act
