#pragma once
// Background upkeep of the session: the keeper renews an account session within ten minutes of its expiry,
// looking every two minutes on the runtime's clock, and the start-up feature refresh learns the team's features
// when the keychain holds none.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "ipc/app_handle.h"
#include "net/runtime.h"

namespace voro::client {

inline constexpr std::chrono::seconds kKeeperInterval{120};
inline constexpr std::int64_t kKeeperWindowSeconds = 600;
inline constexpr std::string_view kFeaturesUpdatedEvent = "auth:features-updated";

// The keeper's loop: sleeps kKeeperInterval, then renews the cached account session when it expires within
// kKeeperWindowSeconds; device sessions and sessions without a subject are left alone, and the keychain is never
// read. Failures are logged and retried at the next look. It ends only with its runtime.
net::Task<void> keep_session_fresh(net::Runtime& runtime);
// Starts keep_session_fresh on `runtime`, once per process.
void start_session_keeper(net::Runtime& runtime);

// Start-up: with a stored feature list nothing happens; otherwise, for an account session, one forced renewal
// (whose features the flags follow) and "auth:features-updated" to every window. A failure is logged and the
// built-in defaults stay. `boundary` is account_boundary_generation() read at start-up: a sign-in, sign-out or
// team switch since then settled the session and its features itself, and the task does nothing.
net::Task<void> bootstrap_features_if_unknown(net::Runtime& runtime, ipc::App& app, std::uint64_t boundary);

}  // namespace voro::client
