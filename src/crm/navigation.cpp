#include "crm/navigation.h"

#include "base/log.h"
#include "crm/pending_targets.h"
#include "notch/panel.h"
#include "protocol/json/record.h"

namespace voro::crm {
namespace {

constexpr std::string_view kNavigationLogTarget = "voro_desktop_lib::crm";

// The notch gate: only a user who may see the notch gets the workspace panel; during a drag it stays as it is.
Result<void, std::string> open_workspace_if_allowed(ipc::App& app) {
  if (!notch::notch_allowed(app)) return {};
  return notch::open_workspace_panel(app);
}

template <class Target>
Result<void, std::string> emit(ipc::App& app, std::string_view event, const Target& target) {
  return app.events->emit(event, protocol::json::to_raw(target));
}

template <class Slot, class Value>
void store(ipc::App& app, Value value) {
  if (const auto slot = app.states.get<Slot>()) slot->set(std::move(value));
}

// Opens the call section, then tells a listening page which call.
Result<void, std::string> open_call_page(ipc::App& app, PendingCallPage& slot, CallPageTarget target) {
  slot.set(target);
  if (auto opened = open_app(app, "call"); !opened) return opened;
  if (auto sent = emit(app, kCallPageOpenEvent, target); !sent) {
    log::warn(kNavigationLogTarget, "failed to emit call-page-open event", {{"error", sent.error()}});
  }
  return {};
}

Result<void, std::string> open_review_queue(ipc::App& app, PendingReviewQueueFilter& slot,
                                            std::optional<std::string> source_filter) {
  if (source_filter) {
    slot.set(*source_filter);
  } else {
    slot.clear();
  }
  if (auto opened = open_app(app, "review"); !opened) return opened;
  if (auto sent = emit(app, kReviewQueueEvent, ReviewQueueTarget{std::move(source_filter)}); !sent) {
    log::warn(kNavigationLogTarget, "failed to emit crm-review-queue event", {{"error", sent.error()}});
  }
  return {};
}

void register_section(ipc::Dispatcher& commands, std::string_view name, std::string_view section) {
  commands.sync(name, [section](ipc::App& app) { return open_app(app, std::string(section)); }, ipc::app_handle());
}

}  // namespace

Result<void, std::string> open_app(ipc::App& app, const std::string& section) {
  store<PendingAppSection>(app, section);
  if (auto opened = open_workspace_if_allowed(app); !opened) return opened;
  (void)emit(app, kAppNavigateEvent, AppNavTarget{section});
  return {};
}

Result<void, std::string> open_notch_records(ipc::App& app, const std::string& sub_tab,
                                             std::optional<std::string> contact_id) {
  const NotchRecordsTarget target{sub_tab, std::move(contact_id)};
  store<PendingNotchRecords>(app, target);
  auto opened = open_workspace_if_allowed(app);
  if (!opened) log::warn(kNavigationLogTarget, "failed to expand notch for records", {{"error", opened.error()}});
  if (auto sent = emit(app, kNotchRecordsOpenEvent, target); !sent) {
    log::warn(kNavigationLogTarget, "failed to emit notch-records-open", {{"error", sent.error()}});
  }
  return opened;
}

Result<void, std::string> settings_open(ipc::App& app, const std::optional<std::string>& section) {
  return open_app(app, section.value_or(std::string(kDefaultSettingsSection)));
}

void register_navigation_commands(ipc::Dispatcher& commands) {
  commands.sync(
      "settings_open",
      [](const std::optional<std::string>& section, ipc::App& app) { return settings_open(app, section); },
      ipc::optional_arg<std::string>("section"), ipc::app_handle());
  commands.sync(
      "crm_open_contact",
      [](ipc::App& app, PendingContact& contact, PendingReview& review, PendingCallPage& call_page,
         const std::string& contact_id) {
        review.clear();
        call_page.clear();
        contact.set(contact_id);
        (void)open_notch_records(app, "contacts", contact_id);
      },
      ipc::app_handle(), ipc::state<PendingContact>("contactState"), ipc::state<PendingReview>("reviewState"),
      ipc::state<PendingCallPage>("callPageState"), ipc::arg<std::string>("contactId"));
  commands.sync(
      "notch_open_records",
      [](ipc::App& app, const std::string& sub_tab, const std::optional<std::string>& contact_id) {
        (void)open_notch_records(app, sub_tab, contact_id);
      },
      ipc::app_handle(), ipc::arg<std::string>("subTab"), ipc::optional_arg<std::string>("contactId"));
  commands.sync(
      "crm_open", [](ipc::App& app) { (void)open_notch_records(app, "pipeline", std::nullopt); }, ipc::app_handle());
  commands.sync(
      "crm_open_call_page",
      [](ipc::App& app, PendingCallPage& slot, const std::string& call_id, std::optional<bool> anchor_review) {
        return open_call_page(app, slot, CallPageTarget{call_id, anchor_review.value_or(false)});
      },
      ipc::app_handle(), ipc::state<PendingCallPage>("state"), ipc::arg<std::string>("callId"),
      ipc::optional_arg<bool>("anchorReview"));
  commands.sync(
      "crm_open_call_review",
      [](ipc::App& app, PendingCallPage& slot, PendingReview& review, const std::string& call_id) {
        review.clear();
        return open_call_page(app, slot, CallPageTarget{call_id, true});
      },
      ipc::app_handle(), ipc::state<PendingCallPage>("callPageState"), ipc::state<PendingReview>("reviewState"),
      ipc::arg<std::string>("callId"));
  commands.sync(
      "crm_open_review_queue",
      [](ipc::App& app, PendingReviewQueueFilter& slot, std::optional<std::string> source_filter) {
        return open_review_queue(app, slot, std::move(source_filter));
      },
      ipc::app_handle(), ipc::state<PendingReviewQueueFilter>("state"),
      ipc::optional_arg<std::string>("sourceFilter"));
  register_section(commands, "crm_open_call_library", "calls");
  register_section(commands, "home_open", "home");
  register_section(commands, "morning_brief_open", "home");
}

}  // namespace voro::crm
