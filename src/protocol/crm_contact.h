#pragma once
// One contact of the user's CRM, as GET /v1/crm/contacts lists them (a bare JSON array). Scheduling and action
// planning find recipients, their names and their companies in this list; the program never sends it back.

#include <optional>
#include <string>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

struct CrmContact {
  std::string first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> email;
  std::optional<std::string> company_id;
  std::optional<std::string> company_name;
};
const json::RecordDesc& describe(json::Tag<CrmContact>);

}  // namespace voro::protocol
