#pragma once
// `voro_draft_reply`: drafts a reply for the conversation in front and delivers it. The page hears each step on
// "voro://draft-reply" (one loading event, then one final event) and the command resolves with the final event,
// or fails with the error the final event carries.
//
//   The sequence: loading event; the notch opens its draft view (posted to the main thread, not awaited); the
//   focused field is probed unless the notch is forced; a fresh capture of the window in front; the thread's
//   context, history and (unless the caller named the e-mail thread) a screenshot; the request; then the draft is
//   pasted into the probed field or shown in the notch. Every failure ends in the notch with the error.
//
// Invocations are independent: two at once run side by side and their events interleave.

#include <memory>
#include <optional>
#include <string>

#include "ask/draft_reply.h"
#include "ask/gateway.h"
#include "ask/vision_handle.h"
#include "base/result.h"
#include "context/engine.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "platform/permissions.h"
#include "protocol/wiki_draft.h"

namespace voro::ask {

inline constexpr std::string_view kNoThreadContext =
    "Could not read the foreground app — grant Accessibility and try again.";

// The command's arguments; each may be absent or null.
struct DraftReplyArgs {
  std::optional<std::string> partial_draft{};
  std::optional<std::string> direction{};
  std::optional<bool> force_notch{};
  std::optional<std::string> steer_contact_name{};
  std::optional<std::string> steer_contact_email{};
  std::optional<std::string> steer_thread_subject{};
};

// What a draft reaches besides the application's shared states. `permissions` decides the prompt of a fallback.
struct DraftReplyPorts {
  net::Runtime& runtime;  // the blocking steps (probe, capture, screenshot, paste) run on its blocking pool
  platform::PermissionPlatform& permissions;
};

// The whole command. The probe and the paste use dictation's focus probe and input ports from the application's
// states (without them, the draft goes to the notch); the screenshot its screen.
net::Task<Result<DraftReplyEvent, std::string>> run_draft_reply(ipc::App& app, DraftReplyPorts ports,
                                                                GatewayHandle& gateway,
                                                                std::shared_ptr<context::ContextEngine> engine,
                                                                VisionCaptureHandle& vision, DraftReplyArgs args);

// POSTs the request with a fresh client; every failure is the client error's text ("not authenticated", ...).
net::Task<Result<protocol::wiki_draft::ThreadDraftReplyResponse, std::string>> fetch_draft_response(
    GatewayHandle& gateway, protocol::wiki_draft::ThreadDraftReplyRequest request);

// Shows `result` (and `error`) in the notch: emits the event, opens the draft view and answers the event. The
// first fallback of the run that finds a permission missing carries the prompt for it.
DraftReplyEvent deliver_notch_fallback(ipc::App& app, platform::PermissionPlatform& permissions,
                                       const DraftFetchResult& result, std::optional<std::string> error);

}  // namespace voro::ask
