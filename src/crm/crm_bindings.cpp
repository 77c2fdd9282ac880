#include "crm/crm_bindings.h"

#include "crm/active_contact.h"
#include "crm/call_log.h"
#include "crm/chat_window.h"
#include "crm/contacts.h"
#include "crm/crm_request.h"
#include "crm/crm_steps.h"
#include "crm/demo_crm.h"
#include "crm/demo_voice.h"
#include "crm/live_calls.h"
#include "crm/meeting_crm.h"
#include "crm/navigation.h"
#include "crm/pending_targets.h"
#include "crm/precall.h"

namespace voro::crm {
namespace {

// A taking command answers the slot's text (null when empty) and leaves the slot empty.
template <class Slot>
void register_take(ipc::Dispatcher& commands, std::string_view name) {
  commands.sync(name, [](Slot& slot) { return slot.take(); }, ipc::state<Slot>("state"));
}

}  // namespace

void register_crm_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  register_take<PendingAppSection>(commands, "app_take_pending_section");
  register_take<PendingReview>(commands, "crm_take_pending_review");
  register_take<PendingReviewQueueFilter>(commands, "crm_take_pending_review_queue_filter");
  register_take<PendingContact>(commands, "crm_take_pending_contact");
  register_take<PendingCallPage>(commands, "crm_take_pending_call_page");
  register_take<PendingNotchRecords>(commands, "notch_take_pending_records");
  commands.sync(
      "crm_clear_pending_review", [](PendingReview& review) { review.clear(); }, ipc::state<PendingReview>("state"));
  register_navigation_commands(commands);
  register_chat_commands(commands);
  register_crm_api_command(commands, runtime);
  register_contact_commands(commands, runtime);
  register_active_contact_commands(commands, runtime);
  register_call_log_commands(commands, runtime);
  register_demo_command(commands, runtime);
  register_demo_voice_command(commands, runtime);
  register_precall_command(commands, runtime);
  register_live_call_commands(commands, runtime);
  register_meeting_crm_commands(commands, runtime);
  // Plan execution finds the CRM steps wherever the CRM commands are: in the program and in voro-ipc.
  install_crm_step_runner(commands.app(), runtime);
}

}  // namespace voro::crm
