#include "protocol/crm_contact.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<CrmContact>) {
  static const json::RecordDesc desc = json::record<CrmContact>("CrmContact", {
      json::required<&CrmContact::first_name>("first_name"),
      json::optional<&CrmContact::last_name>("last_name"),
      json::optional<&CrmContact::email>("email"),
      json::optional<&CrmContact::company_id>("company_id"),
      json::optional<&CrmContact::company_name>("company_name"),
  });
  return desc;
}

}  // namespace voro::protocol
