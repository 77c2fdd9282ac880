#pragma once
// The seam through which plan steps whose action begins with "crm_" reach the CRM side: the CRM code registers
// its runner as a shared state (`app.states.manage<CrmStepRunner>(...)`); without one, such a step fails with
// "unsupported crm action: {}" rather than pretending to succeed.

#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "net/runtime.h"

namespace voro::act {

class CrmStepRunner {
 public:
  virtual ~CrmStepRunner() = default;
  // Runs one crm_ step against the service with the user's bearer token; the user's result text or an error text.
  virtual net::Task<Result<std::string, std::string>> execute_crm_step_with_token(std::string action,
                                                                                  nlohmann::json params,
                                                                                  std::string token) = 0;
};

}  // namespace voro::act
