#include "crm/demo_crm.h"

#include <optional>

#include "crm/crm_request.h"

namespace voro::crm {
namespace {

// The listed contact whose address is exactly the demo address, if any.
const nlohmann::json* find_demo_contact(const nlohmann::json& contacts) {
  if (!contacts.is_array()) return nullptr;
  for (const auto& contact : contacts) {
    if (text_member(contact, "email") == kDemoContactEmail) return &contact;
  }
  return nullptr;
}

}  // namespace

nlohmann::json demo_company_body() {
  return {{"name", "Acme Corp"},
          {"website", kDemoCompanyWebsite},
          {"industry", "B2B SaaS"},
          {"notes", "50-person sales team evaluating AI sales tools. Currently on Salesforce + Gong."}};
}

nlohmann::json demo_contact_body(std::string_view company_id) {
  return {{"first_name", "Jane"},
          {"last_name", "Doe"},
          {"title", "VP Sales"},
          {"email", kDemoContactEmail},
          {"company_id", company_id},
          {"call_mode", "ae"},
          {"stage", "demo_done"},
          {"communication_style", "Direct, data-driven, hates fluff. Prefers concise answers."},
          {"icp_notes",
           "Evaluating Voro for her 8-person AE team. Main pain: reps forget customer context between calls and "
           "follow-up slips. Budget holder. Competitor: generic ChatGPT + manual CRM notes. Timeline: decision in 3 "
           "weeks. Key objection last call: worried reps won't adopt another tool."}};
}

nlohmann::json demo_rapport_body(std::string_view contact_id, const RapportNote& note) {
  return {{"contact_id", contact_id}, {"category", note.category}, {"note", note.note}};
}

net::Task<Result<ActiveContact, std::string>> seed_demo(net::Runtime& runtime, ActiveContactSlot& slot) {
  std::string method = "GET";
  std::string contacts_path = "/v1/crm/contacts";
  auto contacts = co_await api_request(runtime, std::move(method), std::move(contacts_path), std::nullopt);
  if (!contacts) co_return err(std::move(contacts.error()));
  if (const auto* existing = find_demo_contact(*contacts)) {
    std::string id = text_member(*existing, "id").value_or("");
    co_return co_await prep_for_call(runtime, slot, std::move(id));
  }

  std::string company_path = "/v1/crm/companies";
  // Bodies are named before they are awaited: GCC 12 destroys a temporary of a co_await operand twice.
  nlohmann::json company_body = demo_company_body();
  auto company = co_await api_post(runtime, std::move(company_path), std::move(company_body));
  if (!company) co_return err(std::move(company.error()));
  const auto company_id = text_member(*company, "id");
  if (!company_id) co_return err(std::string("no company id"));

  std::string contact_path = "/v1/crm/contacts";
  nlohmann::json contact_body = demo_contact_body(*company_id);
  auto contact = co_await api_post(runtime, std::move(contact_path), std::move(contact_body));
  if (!contact) co_return err(std::move(contact.error()));
  auto contact_id = text_member(*contact, "id");
  if (!contact_id) co_return err(std::string("no contact id"));

  // The notes add colour; a note that fails changes nothing about the answer.
  for (const RapportNote& note : kDemoRapportNotes) {
    std::string rapport_path = "/v1/crm/rapport";
    nlohmann::json rapport_body = demo_rapport_body(*contact_id, note);
    (void)co_await api_post(runtime, std::move(rapport_path), std::move(rapport_body));
  }
  co_return co_await prep_for_call(runtime, slot, std::move(*contact_id));
}

void register_demo_command(ipc::Dispatcher& commands, net::Runtime& runtime) {
  commands.async(
      "crm_seed_demo", [&runtime](ActiveContactSlot& slot) { return seed_demo(runtime, slot); },
      ipc::state<ActiveContactSlot>("state"));
}

}  // namespace voro::crm
