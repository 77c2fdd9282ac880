#pragma once
// The rep's active contact: the one CRM contact the notch page shows and registers a starting call for. It lives
// in one shared slot, in memory only (empty at every start), filled by the page, by `crm_prep_for_call` (which
// loads the contact from the connected CRM) and by `crm_seed_demo`.

#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "protocol/json/descriptor.h"

namespace voro::crm {

// Written with all five keys, an absent optional as null. Read by key (`id`, `first_name`, `call_mode` required)
// or as an array of exactly five values.
struct ActiveContact {
  std::string id;
  std::string first_name;
  std::optional<std::string> last_name;
  std::string call_mode;
  std::optional<std::string> company_name;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<ActiveContact>);

// The shared slot; its lock is held only to copy a record in or out.
class ActiveContactSlot {
 public:
  std::optional<ActiveContact> get() const;
  void set(std::optional<ActiveContact> contact);

 private:
  mutable std::mutex mutex_;
  std::optional<ActiveContact> contact_;
};

inline constexpr std::string_view kContactNotFoundText = "contact not found in connected CRM";

// A contact record of the service as an active contact, under `contact_id` (not the record's own id). A name or
// mode that is missing or not a string reads as empty text, "ae" and absent; never fails.
ActiveContact active_contact_from_json(std::string contact_id, const nlohmann::json& contact);

// Loads the contact (an id holding ":" is looked up in the contact list, any other is fetched by id), makes it
// the active contact and answers it. A failure leaves the slot as it was.
net::Task<Result<ActiveContact, std::string>> prep_for_call(net::Runtime& runtime, ActiveContactSlot& slot,
                                                            std::string contact_id);

// The three slot commands and `crm_prep_for_call`.
void register_active_contact_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::crm
