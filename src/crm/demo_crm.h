#pragma once
// The demo customer: Acme Corp, its VP Sales Jane Doe and three rapport notes. One definition, used by
// `crm_seed_demo` to put the customer into the user's CRM and by the local development service to start with it.
// The e-mail address is the demo contact's identity: a contact with exactly this address is the demo contact.

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "crm/active_contact.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::crm {

inline constexpr std::string_view kDemoContactEmail = "jane.doe@acme.example";
inline constexpr std::string_view kDemoCompanyWebsite = "https://acme.example";

struct RapportNote {
  std::string_view category;
  std::string_view note;
};
inline constexpr std::array<RapportNote, 3> kDemoRapportNotes = {{
    {"personal", "Two kids, trains for half-marathons, based in Austin."},
    {"professional", "Previously scaled sales at a Series B fintech. Cares about rep ramp time."},
    {"preference", "Likes vendors who show ROI in the first week, not slide decks."},
}};

// The body that creates the demo company.
nlohmann::json demo_company_body();
// The body that creates the demo contact at the company with this id.
nlohmann::json demo_contact_body(std::string_view company_id);
// The body of one rapport note for the contact with this id.
nlohmann::json demo_rapport_body(std::string_view contact_id, const RapportNote& note);

// Finds the demo contact by its address, or creates the company, the contact and its notes; then prepares it for
// a call, which makes it the active contact.
net::Task<Result<ActiveContact, std::string>> seed_demo(net::Runtime& runtime, ActiveContactSlot& slot);

// `crm_seed_demo`.
void register_demo_command(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::crm
