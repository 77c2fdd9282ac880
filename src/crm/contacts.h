#pragma once
// The CRM's contacts and companies through the request proxy: list, create, and the integration's status.

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::crm {

// `crm_fetch_contacts`, `crm_fetch_companies`, `crm_create_contact`, `crm_create_company`,
// `crm_integration_status`.
void register_contact_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::crm
