#include "crm/active_contact.h"

#include "client/url_encode.h"
#include "crm/crm_request.h"
#include "protocol/json/record.h"

namespace voro::crm {
namespace {

namespace json = protocol::json;

constexpr std::string_view kDefaultCallMode = "ae";

}  // namespace

const json::RecordDesc& describe(json::Tag<ActiveContact>) {
  static const json::RecordDesc desc = json::record<ActiveContact>("ActiveContact", {
      json::required<&ActiveContact::id>("id"),
      json::required<&ActiveContact::first_name>("first_name"),
      json::optional<&ActiveContact::last_name>("last_name").null_when_none().needs_element(),
      json::required<&ActiveContact::call_mode>("call_mode"),
      json::optional<&ActiveContact::company_name>("company_name").null_when_none().needs_element(),
  });
  return desc;
}

std::optional<ActiveContact> ActiveContactSlot::get() const {
  std::lock_guard lock(mutex_);
  return contact_;
}

void ActiveContactSlot::set(std::optional<ActiveContact> contact) {
  std::lock_guard lock(mutex_);
  contact_ = std::move(contact);
}

ActiveContact active_contact_from_json(std::string contact_id, const nlohmann::json& contact) {
  return ActiveContact{
      .id = std::move(contact_id),
      .first_name = text_member(contact, "first_name").value_or(""),
      .last_name = text_member(contact, "last_name"),
      .call_mode = text_member(contact, "call_mode").value_or(std::string(kDefaultCallMode)),
      .company_name = text_member(contact, "company_name"),
  };
}

net::Task<Result<ActiveContact, std::string>> prep_for_call(net::Runtime& runtime, ActiveContactSlot& slot,
                                                            std::string contact_id) {
  nlohmann::json contact;
  std::string method = "GET";
  if (contact_id.find(':') != std::string::npos) {
    // An id of an external CRM: only the list knows it.
    std::string path = "/v1/crm/contacts";
    auto listed = co_await api_request(runtime, std::move(method), std::move(path), std::nullopt);
    if (!listed) co_return err(std::move(listed.error()));
    const nlohmann::json* match = nullptr;
    if (listed->is_array()) {
      for (const auto& entry : *listed) {
        if (text_member(entry, "id") == contact_id) {
          match = &entry;
          break;
        }
      }
    }
    if (match == nullptr) co_return err(std::string(kContactNotFoundText));
    contact = *match;
  } else {
    std::string path = client::route("/v1/crm/contacts/{}", contact_id);
    auto fetched = co_await api_request(runtime, std::move(method), std::move(path), std::nullopt);
    if (!fetched) co_return err(std::move(fetched.error()));
    contact = std::move(*fetched);
  }
  ActiveContact active = active_contact_from_json(std::move(contact_id), contact);
  slot.set(active);
  co_return active;
}

void register_active_contact_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  using ipc::state;
  commands.sync(
      "crm_get_active_contact", [](ActiveContactSlot& slot) { return slot.get(); },
      state<ActiveContactSlot>("state"));
  commands.sync(
      "crm_set_active_contact", [](ActiveContactSlot& slot, ActiveContact contact) { slot.set(std::move(contact)); },
      state<ActiveContactSlot>("state"), ipc::arg<ActiveContact>("contact"));
  commands.sync(
      "crm_clear_active_contact", [](ActiveContactSlot& slot) { slot.set(std::nullopt); },
      state<ActiveContactSlot>("state"));
  commands.async(
      "crm_prep_for_call",
      [&runtime](ActiveContactSlot& slot, std::string contact_id) {
        return prep_for_call(runtime, slot, std::move(contact_id));
      },
      state<ActiveContactSlot>("state"), ipc::arg<std::string>("contact_id"));
}

}  // namespace voro::crm
