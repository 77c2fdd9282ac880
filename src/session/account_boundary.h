#pragma once
// The account boundary, crossed before any change of signed-in account (sign-in, sign-out, local clear, team
// switch): every live-stream snapshot of the session goes stale at once, the subsystems that stream or capture
// under the old account stop (through their session hooks), and the pages hear "auth:account-boundary".

#include <string>
#include <string_view>

#include "base/result.h"
#include "ipc/app_handle.h"

namespace voro::client {

inline constexpr std::string_view kAccountBoundaryEvent = "auth:account-boundary";

// Nothing, or the error text the caller prefixes and stops at: a hook's own text, or "emit account boundary: {}".
Result<void, std::string> prepare_account_boundary(ipc::App& app);

}  // namespace voro::client
