#pragma once
// The CRM steps of a planned action: create or update a contact or company, create a deal or move its stage,
// create or complete a task, add a note. Each step is checked (its parameters read in a fixed order, the first
// missing or invalid one ending it with its text), sent as one request with the token the planner runs under,
// and reported as a short fixed text for the plan's summary; the service's answer is not shown.
//
//   auto done = co_await crm::execute_crm_step_with_token(runtime, "crm_add_note", params, token);
//   // "Note added", or the error text ("crm_add_note missing note", the service's error body, ...)

#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"

namespace voro::crm {

// `params` is normally an object; anything else leaves every parameter missing. A text parameter is missing when
// absent, null or not a string ("" is text); ids are tested trimmed and sent as given. "unsupported crm action: {}"
// for a name that is not one of the eight, matched exactly.
net::Task<Result<std::string, std::string>> execute_crm_step_with_token(net::Runtime& runtime, std::string action,
                                                                        nlohmann::json params, std::string token);

// Makes the steps available to plan execution (the act planner looks the runner up as a shared state).
void install_crm_step_runner(ipc::App& app, net::Runtime& runtime);

}  // namespace voro::crm
