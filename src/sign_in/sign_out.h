#pragma once
// Ending the signed-in account on this computer. sign_out crosses the account boundary, asks the service to
// revoke this device's session (best effort: sign-out never depends on the service) and clears every local trace
// of the session, which leaves the user at the onboarding window. delete_account deletes the account at the
// service after a typed confirmation and, once the service has done so, clears the local session the same way.

#include <string>
#include <string_view>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"

namespace voro::client {

inline constexpr std::string_view kLogoutPath = "/auth/logout";
inline constexpr std::string_view kDeleteAccountPath = "/v1/account/delete";
inline constexpr std::string_view kDeleteConfirmation = "DELETE";

net::Task<Result<void, std::string>> sign_out(net::Runtime& runtime, ipc::App& app);

// `confirm` must read "DELETE" once white space is trimmed from both ends; it is sent as received.
net::Task<Result<void, std::string>> delete_account(net::Runtime& runtime, ipc::App& app, std::string confirm);

}  // namespace voro::client
