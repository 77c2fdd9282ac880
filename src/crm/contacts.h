#pragma once
// The CRM's contacts and companies through the request proxy: list, create, and the integration's status.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::crm {

// The bodies of a new contact and company: every key, an absent value as null, values unchanged; a contact
// is created for the "ae" call mode.
nlohmann::json contact_creation_body(std::string first_name, const std::optional<std::string>& last_name,
                                     const std::optional<std::string>& email, const std::optional<std::string>& title,
                                     const std::optional<std::string>& company_id);
nlohmann::json company_creation_body(std::string name, const std::optional<std::string>& website);

// `crm_fetch_contacts`, `crm_fetch_companies`, `crm_create_contact`, `crm_create_company`,
// `crm_integration_status`.
void register_contact_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::crm
