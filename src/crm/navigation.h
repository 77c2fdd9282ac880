#pragma once
// Asking the notch workspace to show something, whether or not its page is listening: the target is stored for
// the page's next load and sent as an event to a page that listens now. When the user may see the notch
// (onboarding complete, signed in, no drag of the window), the workspace panel opens first. Main thread only.

#include <optional>
#include <string>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "ipc/dispatcher.h"

namespace voro::crm {

inline constexpr std::string_view kAppNavigateEvent = "voro://app-navigate";
inline constexpr std::string_view kCallPageOpenEvent = "voro://call-page-open";
inline constexpr std::string_view kReviewQueueEvent = "voro://crm-review-queue";
inline constexpr std::string_view kNotchRecordsOpenEvent = "voro://notch-records-open";

// Opens a section of the notch page ("home", "calls", a settings section, ...). Fails only when the workspace
// panel cannot be opened; the section then stays pending and no event is sent.
Result<void, std::string> open_app(ipc::App& app, const std::string& section);
// Opens a Records tab, optionally on one contact. The target is stored and announced even when the panel cannot
// open; that failure is logged and returned, for callers that report it (the commands never fail).
Result<void, std::string> open_notch_records(ipc::App& app, const std::string& sub_tab,
                                             std::optional<std::string> contact_id);

// Settings are a section of the notch page: `section` as given (an empty text too), "general" when absent.
inline constexpr std::string_view kDefaultSettingsSection = "general";
Result<void, std::string> settings_open(ipc::App& app, const std::optional<std::string>& section);

// The opening commands.
void register_navigation_commands(ipc::Dispatcher& commands);

}  // namespace voro::crm
