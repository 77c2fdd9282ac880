#pragma once
// The small flows around the pending action: the recipient picker the planner offers when the service cannot
// tell whom an e-mail is for, the rewrite of a request with the picked address, composing an empty e-mail for the
// user to fill in, and cancelling the pending action.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "act/act_handle.h"
#include "act/preview.h"
#include "base/result.h"
#include "base/voro_state.h"

namespace voro::act {

inline constexpr std::string_view kComposeSummary = "Compose email — edit and confirm to send";

// Sets the assistant state the notch and tray show; the error's display text on failure.
using SetVoroState = std::function<Result<void, std::string>(VoroState)>;

// The picker preview for the candidates in `details["recipient_candidates"]` (each needs a text `email` and
// `source`); none when there is no usable candidate. Nothing is stored.
std::optional<ActPreview> email_recipient_picker_preview(std::string_view request, std::string summary,
                                                         const std::optional<nlohmann::json>& details);
// The request with the chosen address in place of the one it held, or "Send email to {address}" followed by the
// request's own " saying ..." or " about ..." part.
std::string intent_with_selected_recipient(std::string_view base_request, std::string_view address);

// Stores the empty compose plan with `origin`, sets Confirm and answers its preview.
Result<ActPreview, std::string> open_compose_email_for_origin(ActHandle& act, const SetVoroState& set_state,
                                                              PendingOrigin origin);

// Drops the pending action, records it as cancelled where the log may hold it, and sets Capturing. A plan that
// needs confirmation is never recorded unconfirmed: its refusal means there is nothing to record, so it is dropped
// like any other. A failed audit write answers its text and leaves the state as it was.
Result<void, std::string> cancel_pending_act(ActHandle& act, const SetVoroState& set_state);

}  // namespace voro::act
