#pragma once
// The meeting window (label "meeting"): the native side of the floating window that shows a streamed call. It
// keeps the meeting's context, shows and hides the window, turns its close button into a request to end the
// call, and relays the window's requests to the other pages as events. Every command that acts for a call names
// the stream's (call id, stream generation) and is refused once that pair is no longer current, so a late
// request from an old window never touches a newer call. Main thread only, except force_close_meeting.

#include "ipc/dispatcher.h"
#include "live/meeting_context.h"
#include "platform/content_protection.h"

namespace voro::live {

inline constexpr std::string_view kMeetingWindow = "meeting";
inline constexpr std::string_view kMeetingContextEvent = "voro://meeting-context";
inline constexpr std::string_view kMeetingClosedEvent = "voro://meeting-closed";
inline constexpr std::string_view kMeetingEndRequestedEvent = "voro://meeting-end-requested";
inline constexpr std::string_view kMeetingReturnedToNotchEvent = "voro://meeting-returned-to-notch";
inline constexpr std::string_view kMeetingCaptureRetryEvent = "voro://meeting-customer-capture-retry-requested";
inline constexpr std::string_view kMeetingCaptureSettingsEvent =
    "voro://meeting-customer-capture-settings-requested";
inline constexpr std::string_view kGuestAudioMissingText = "Guest audio isn\u2019t being captured.";

// Start-up: a meeting window that already exists gets the window preferences and the close handling. Never fails.
void configure_meeting(ipc::App& app, platform::ContentProtection& protection);

// The window's close request hides it and asks the pages to end the meeting's call; the window is never closed.
void attach_close_to_hide(ipc::App& app);

// Back to no meeting: the context is emptied, the window hidden and "voro://meeting-closed" emitted. Never fails;
// from any thread (window work is handed to the main thread).
void force_close_meeting(ipc::App& app);

// At an account boundary the meeting closes.
void install_meeting_session_hook(ipc::App& app);

void register_meeting_commands(ipc::Dispatcher& commands, platform::ContentProtection& protection);

}  // namespace voro::live
