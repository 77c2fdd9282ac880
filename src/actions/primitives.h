#pragma once
// One step of a confirmed action plan, performed on the user's desktop: the action name picks what runs, the
// step's parameters say with what, and the answer is a short result text for the user and the audit log.
//
//   dispatch({"wait", {{"seconds", 2.5}}, ""}, ports)       // "Waited 2.5s"
//   dispatch({"open_url", {{"url", "file:///etc/passwd"}}, ""}, ports)
//       // InvalidParams "only http/https URLs allowed, got: file:///etc/passwd"
//
// Names are matched exactly. A parameter counts only when it has the JSON type its action reads (a text, or a
// number); any other value is treated as absent. Nothing here runs a shell or another program.

#include <string>

#include "actions/act_error.h"
#include "actions/action_ports.h"
#include "base/result.h"
#include "protocol/action_plan.h"

namespace voro::actions {

// Every action except "mail_compose", which the executor hands to its mail composer.
Result<std::string, ActError> dispatch(const protocol::ActionStep& step, const ActionPorts& ports);

}  // namespace voro::actions
