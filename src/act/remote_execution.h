#pragma once
// Running the remote steps of a plan in order: "composio_" steps through the service's integration tools (one
// request each), "crm_" steps through the CRM step runner; other steps are skipped here. The first failure ends the
// run and says how many remote steps had already completed, so the user can be told that earlier actions may
// have happened. The plan is never changed: parameters are adjusted on copies.

#include <cstdint>
#include <string>

#include "act/client_source.h"
#include "act/crm_step_runner.h"
#include "base/result.h"
#include "client/voro_client.h"
#include "net/runtime.h"
#include "protocol/action_plan.h"

namespace voro::act {

struct RemoteFailure {
  std::string text;
  std::size_t completed = 0;  // remote steps done before the failing one
};

struct RemoteRun {
  client::VoroClient& client;
  CrmStepRunner* crm = nullptr;  // none registered: crm_ steps fail
  std::int32_t offset_minutes = 0;  // for calendar steps with neither a tz_offset_minutes nor a start with an offset
};

// Lines of the steps' texts, or the failure ("no remote steps in plan" when there was none).
net::Task<Result<std::string, RemoteFailure>> execute_remote_plan_with_progress(RemoteRun run,
                                                                                const protocol::ActionPlan& plan);

// A plan run at once, with a client of its own: the result text, or the client's error text or the failing step's
// text alone.
net::Task<Result<std::string, std::string>> execute_remote_plan(ClientSource clients, CrmStepRunner* crm,
                                                                std::int32_t offset_minutes,
                                                                protocol::ActionPlan plan);

bool is_remote_step(const protocol::ActionStep& step);
bool has_remote_step(const protocol::ActionPlan& plan);

}  // namespace voro::act
