#include "session/session_keeper.h"

#include <atomic>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "client/jwt.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "session/session_renewal.h"

namespace voro::client {
namespace {

constexpr std::string_view kSessionKeeperLogTarget = "voro_desktop_lib::session";

// Only account sessions close to their expiry are renewed here; the keeper never reads the keychain.
bool needs_renewal(const Clock& clock) {
  const auto token = memory_session_token_any();
  if (!token) return false;
  const auto subject = jwt_claim(*token, "sub");
  if (!subject || subject->starts_with("device-")) return false;
  return jwt_expires_within(*token, kKeeperWindowSeconds, clock);
}

}  // namespace

net::Task<void> keep_session_fresh(net::Runtime& runtime) {
  for (;;) {
    co_await runtime.sleep_for(kKeeperInterval);
    if (!needs_renewal(runtime.clock())) continue;
    auto renewed = co_await rotate_session(runtime, kKeeperWindowSeconds);
    if (!renewed) {
      log::warn(kSessionKeeperLogTarget, "background session renewal failed", {{"error", renewed.error()}});
    } else if (*renewed) {
      log::debug(kSessionKeeperLogTarget, "session renewed ahead of expiry");
    } else {
      log::debug(kSessionKeeperLogTarget, "no refresh token to renew");
    }
  }
}

void start_session_keeper(net::Runtime& runtime) {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  runtime.spawn([&runtime]() { return keep_session_fresh(runtime); });
}

net::Task<void> bootstrap_features_if_unknown(net::Runtime& runtime, ipc::App& app, std::uint64_t boundary) {
  // Off the runtime's threads: a keyring that hangs holds a thread of the blocking pool, not the service's traffic.
  // Each step is named before it is awaited: GCC 12 destroys a temporary of a co_await operand twice.
  auto stored = [] { return static_cast<bool>(SessionStore::load()) && SessionStore::load_features().has_value(); };
  if (co_await runtime.run_blocking(std::move(stored))) co_return;
  auto account = [clock = &runtime.clock()] { return has_account_session(*clock); };
  if (!co_await runtime.run_blocking(std::move(account))) co_return;
  // Read after the session: a sign-in marks its boundary before it adopts its token.
  if (account_boundary_generation() != boundary) co_return;
  auto rotated = co_await force_rotate(runtime);
  if (!rotated) {
    log::warn(kSessionKeeperLogTarget, "could not resolve session features; running on beta defaults",
              {{"error", rotated.error()}});
    co_return;
  }
  log::info(kSessionKeeperLogTarget, "resolved session features from keystone",
            {{"features", fmt::format("{}", fmt::join(rotated->features, ","))}});
  (void)app.events->emit(kFeaturesUpdatedEvent, nlohmann::json(nullptr));
}

}  // namespace voro::client
